// The program from its guard to its exit status; see installer_program.h.
#include "installer/installer_program.h"

#include <exception>
#include <string>
#include <vector>

#include "installer/acquire_installer_guard.h"
#include "installer/install_log.h"
#include "installer/install_log_header.h"
#include "installer/notice_text.h"

namespace installer {
namespace {

constexpr char COULD_NOT_START[] = "❌ Installation Could Not Start";

// The error on the error stream, in the log when there is one, then the notice; returns the exit
// status.
int stop_before_banner(platform::Platform& platform, const std::exception& error, InstallLog* log) {
    const std::string text = error.what();
    platform.write_error_stream(text + "\n");
    if (log != nullptr) {
        log->write_header(install_log_header(platform, {}));
        log->open_in_temp_folder();
        log->note("stderr", text);
        log->error("Installation could not start", error);
    }
    const bool logged = log != nullptr && log->intact();
    std::vector<std::string> lines = {
        "The installer stopped before the installation began:",
        text,
        "",
        "WHAT YOU CAN DO:",
        "1. If the installer file is said to be damaged or incomplete, download or copy it again",
        "2. Ensure you're running as Administrator",
        "3. Try running the installer again",
        "",
        "STILL HAVING PROBLEMS?",
        "• Contact technical support",
        logged ? "• Include this message and the install log: " + *log->path()
               : "• Include this message",
        "",
        "Click OK to close the installer.",
    };
    if (log != nullptr) {
        // Before the box, which waits for the operator: a console window closed meanwhile ends
        // the process, and the log must be whole by then.
        log->notice(COULD_NOT_START, lines);
        log->note("outcome", "failure, exit status 1");
        if (log->intact()) {
            platform.write_error_stream("Log file: " + *log->path() + "\n");
        }
    }
    platform.show_notice(COULD_NOT_START, notice_text(lines));
    return 1;
}

}  // namespace

int run_installer_program(platform::Platform& platform,
                          const std::function<std::unique_ptr<PreparedInstallation>()>& prepare) {
    std::unique_ptr<platform::InstallerGuard> guard;
    try {
        guard = acquire_installer_guard(platform);
    } catch (const std::exception& error) {
        // Without the guard another run may be writing where this one would: no log.
        return stop_before_banner(platform, error, nullptr);
    }
    if (!guard) {
        return 1;
    }
    // Declared after the guard, so that it is destroyed first.
    std::unique_ptr<PreparedInstallation> prepared;
    try {
        prepared = prepare();
    } catch (const std::exception& error) {
        InstallLog log(platform);
        return stop_before_banner(platform, error, &log);
    }
    try {
        return prepared->run_installation() ? 0 : 1;
    } catch (const std::exception& error) {
        // The run reports its own errors and closes with its notice; this is only what slipped
        // past that, which must not end the program without a word.
        platform.write_error_stream(std::string(error.what()) + "\n");
        return 1;
    }
}

}  // namespace installer
