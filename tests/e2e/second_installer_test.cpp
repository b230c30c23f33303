// End to end: the bundle started twice in one sandbox. While the first run waits at a notice,
// as an operator reading it would keep it, the second stops at once with its own notice: it
// stops no process (the first, named like the product, least of all), unpacks nothing and
// touches no file. The first then finishes as if alone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "running_program.h"
#include "sandbox.h"
#include "sql_data/variants.h"

namespace {

namespace fs = std::filesystem;
using test_support::RunningProgram;
using test_support::RunResult;
using test_support::Sandbox;

const std::string BUNDLE = INSTALLER_SETUP_BUNDLE;

// A pseudo-terminal nobody types into. Notices wait for Enter only when stdin is a terminal, so
// a run reading this one stays at its first notice until the terminal is hung up.
class SilentTerminal {
  public:
    SilentTerminal() : controller_(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {
        const bool usable =
            controller_ >= 0 && ::grantpt(controller_) == 0 && ::unlockpt(controller_) == 0;
        const char* device = usable ? ::ptsname(controller_) : nullptr;
        if (device == nullptr) {
            hang_up();
            throw std::runtime_error("cannot open a pseudo-terminal");
        }
        device_ = device;
    }
    SilentTerminal(const SilentTerminal&) = delete;
    SilentTerminal& operator=(const SilentTerminal&) = delete;
    ~SilentTerminal() { hang_up(); }

    // The terminal device a program opens as its stdin.
    const std::string& device() const { return device_; }

    // A program waiting for Enter reads the end of its input and goes on; so does every later
    // notice.
    void hang_up() {
        if (controller_ >= 0) {
            ::close(controller_);
            controller_ = -1;
        }
    }

  private:
    int controller_;
    std::string device_;
};

// Every file and folder under root, itself included, with its kind, size and last change: what
// a program made, changed or removed there, even if it removed again what it made, shows up as
// a difference (a folder's last change moves with each entry made or removed in it).
std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> entries;
    const auto describe = [](const fs::directory_entry& entry) {
        std::string description = std::to_string(static_cast<int>(entry.symlink_status().type()));
        if (entry.is_regular_file()) {
            description += " " + std::to_string(entry.file_size());
        }
        return description + " " +
               std::to_string(entry.last_write_time().time_since_epoch().count());
    };
    entries[root.string()] = describe(fs::directory_entry(root));
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        entries[entry.path().string()] = describe(entry);
    }
    return entries;
}

std::size_t entry_count(const std::string& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), {}));
}

std::string notice_block(const std::string& title, const std::vector<std::string>& lines) {
    std::string block = "\n┌─ " + title + "\n";
    for (const std::string& line : lines) {
        block += "│ " + line + "\n";
    }
    return block + "└─ [OK]\n";
}

TEST(SecondInstaller, StopsWithItsNoticeWhileTheFirstRunsAndTouchesNothing) {
    const Sandbox sandbox;
    const std::string working_directory = sandbox.path("empty");
    fs::create_directories(working_directory);

    // The first run's notices and console share one stream, so that the end of its first notice
    // can be waited for as a line.
    SilentTerminal terminal;
    RunningProgram first("/bin/sh", working_directory,
                         {"-c", "exec \"$0\" <\"$1\" 2>&1", BUNDLE, terminal.device()},
                         sandbox.environment());
    ASSERT_TRUE(first.wait_for_line("└─ [OK]")) << first.out();
    ASSERT_EQ(entry_count(sandbox.path("tmp")), 1u) << "the first run's unpack folder";

    const auto before = snapshot(sandbox.path());
    const RunResult second = sandbox.run(BUNDLE, working_directory);
    EXPECT_EQ(second.exit_status, 1) << second.out << second.err;
    // Nothing on the console: no banner, no "Killing process" line.
    EXPECT_EQ(second.out, "");
    EXPECT_EQ(second.err,
              notice_block("⚠️ Installation Already Running",
                           {"Another installation of " + std::string(sql_data::APP_NAME) +
                                " is already in progress on this computer.",
                            "",
                            "Please wait until it finishes, then run this installer again if "
                            "still needed."}));
    EXPECT_EQ(snapshot(sandbox.path()), before);

    terminal.hang_up();
    const RunResult first_result = first.finish();
    EXPECT_EQ(first_result.exit_status, 0) << first_result.out;
    EXPECT_NE(first_result.out.find("✅ Installation Completed Successfully"), std::string::npos)
        << first_result.out;
    EXPECT_EQ(first_result.out.find("Installation Already Running"), std::string::npos);
    EXPECT_EQ(entry_count(sandbox.path("tmp")), 0u) << "the first run's unpack folder is gone";
}

}  // namespace
