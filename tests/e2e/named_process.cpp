// Processes under names of the test's choosing; see named_process.h.
#include "named_process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <thread>

// Handed to posix_spawn so the child inherits the test's environment.
extern char** environ;

namespace test_support {
namespace {

namespace fs = std::filesystem;

// SIGTERM ignored from construction to destruction; an ignored signal stays ignored across
// exec, so a program started meanwhile ignores it too.
class SigtermIgnored {
  public:
    // The previous handling is saved so the destructor can put it back.
    SigtermIgnored() {
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGTERM, &ignore, &previous_);
    }
    SigtermIgnored(const SigtermIgnored&) = delete;
    SigtermIgnored& operator=(const SigtermIgnored&) = delete;
    ~SigtermIgnored() { sigaction(SIGTERM, &previous_, nullptr); }

  private:
    struct sigaction previous_ = {};
};

}  // namespace

NamedProcess::NamedProcess(const fs::path& folder, const std::string& name, bool ignores_sigterm)
    : name_(name) {
    const fs::path program = folder / name;
    // A copy of sleep under the chosen name, so the process's executable carries that name;
    // copy_file throws if the file already exists.
    fs::copy_file("/bin/sleep", program);
    std::string program_text = program.string();
    std::string duration = "600";
    char* argv[] = {program_text.data(), duration.data(), nullptr};
    // The optional limits ignoring SIGTERM to the spawn; resetting it right after gives this test
    // process its previous handling back.
    std::optional<SigtermIgnored> ignored;
    if (ignores_sigterm) {
        ignored.emplace();
    }
    const int error = posix_spawn(&pid_, program_text.c_str(), nullptr, nullptr, argv, environ);
    ignored.reset();
    if (error != 0) {
        throw std::runtime_error("cannot start " + program_text);
    }
    wait_until_listed();
}

NamedProcess::~NamedProcess() {
    kill(pid_, SIGKILL);
    reap();
}

// Text from the announcement up to, not including, the next newline; with no newline after it, the
// rest of out.
std::string NamedProcess::killing_line(const std::string& out) const {
    const std::string announcement =
        "Killing process " + name_ + " (PID: " + std::to_string(pid_) + ") ... ";
    const auto at = out.find(announcement);
    if (at == std::string::npos) {
        return "";
    }
    return out.substr(at, out.find('\n', at) - at);
}

bool NamedProcess::running() {
    // A negative exit_status_ means not yet collected; once the poll collects the status it is
    // kept, so later calls do not wait again.
    if (exit_status_ < 0) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            exit_status_ = status;
        }
    }
    return exit_status_ < 0;
}

bool NamedProcess::ended_by_sigterm() {
    // A process that exited normally or died of another signal, such as SIGKILL, gives false.
    return !running() && WIFSIGNALED(exit_status_) && WTERMSIG(exit_status_) == SIGTERM;
}

// posix_spawn returns once exec succeeded; this only makes sure /proc already tells the name.
void NamedProcess::wait_until_listed() const {
    const fs::path exe = "/proc/" + std::to_string(pid_) + "/exe";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::error_code error;
    // On error read_symlink returns an empty path, so the loop keeps polling until the name
    // matches or five seconds pass, then returns without error.
    while (fs::read_symlink(exe, error).filename() != name_ &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void NamedProcess::reap() {
    if (exit_status_ < 0) {
        // Blocks only when running() has not already collected the status.
        waitpid(pid_, &exit_status_, 0);
    }
}

}  // namespace test_support
