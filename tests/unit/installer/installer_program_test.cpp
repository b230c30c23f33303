// The program from its guard to its exit status, through the fake platform: a second installer
// only says so; an error before the banner reaches the operator as a notice, on the error stream
// and in a log in the temporary folder, with the guard held throughout.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "installer/installer_program.h"
#include "platform/errors.h"
#include "sql_data/variants.h"
#include "temp_folder.h"

namespace {

using test_support::FakePlatform;
using test_support::read_file;

const std::string GUARD_TAKEN =
    "installer guard " + std::string(sql_data::APP_NAME_SIMPLE) + "-Installer";
const std::string COULD_NOT_START = "❌ Installation Could Not Start";
const std::string DAMAGED =
    "cannot unpack bundle '/downloads/Setup.exe': the archive's checksum does not match: the "
    "file is damaged";
const std::string LOG_NAME = "install-20261217-093015.log";

class Installation final : public installer::PreparedInstallation {
  public:
    explicit Installation(bool succeeds) : succeeds_(succeeds) {}
    bool run_installation() override { return succeeds_; }

  private:
    bool succeeds_;
};

std::vector<std::string> titles_of(const FakePlatform& platform) {
    std::vector<std::string> titles;
    for (const auto& notice : platform.notices) {
        titles.push_back(notice.title);
    }
    return titles;
}

std::vector<std::string> files_in(const std::string& folder) {
    std::vector<std::string> names;
    if (std::filesystem::is_directory(folder)) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
    }
    return names;
}

TEST(InstallerProgram, EveryWayOutHasItsExitStatusAndEveryStopBeforeTheBannerItsNotice) {
    struct Case {
        const char* name;
        bool held_elsewhere;
        std::optional<std::string> guard_error;
        std::optional<std::string> prepare_error;
        bool run_succeeds;
        int exit_status;
        std::vector<std::string> titles;
        // On the error stream, before "Log file: <the log>" when the stop is logged.
        std::string error_text;
        bool logged;
    };
    const std::string guard_error = "cannot create the installer guard: Access is denied.";
    const std::vector<Case> cases = {
        {"a run that succeeds", false, {}, {}, true, 0, {}, "", false},
        {"a run that fails", false, {}, {}, false, 1, {}, "", false},
        {"another installer holds the guard",
         true,
         {},
         {},
         true,
         1,
         {"⚠️ Installation Already Running"},
         "",
         false},
        {"the guard cannot be made",
         false,
         guard_error,
         {},
         true,
         1,
         {COULD_NOT_START},
         guard_error + "\n",
         false},
        {"the bundle is damaged",
         false,
         {},
         DAMAGED,
         true,
         1,
         {COULD_NOT_START},
         DAMAGED + "\n",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakePlatform platform;
        platform.installer_guard_held_elsewhere = c.held_elsewhere;
        platform.installer_guard_error = c.guard_error;
        int prepared = 0;

        const int exit_status = installer::run_installer_program(
            platform, [&]() -> std::unique_ptr<installer::PreparedInstallation> {
                ++prepared;
                if (c.prepare_error) {
                    throw platform::OsError(*c.prepare_error, 5);
                }
                return std::make_unique<Installation>(c.run_succeeds);
            });

        EXPECT_EQ(exit_status, c.exit_status);
        EXPECT_EQ(prepared, c.held_elsewhere || c.guard_error ? 0 : 1);
        EXPECT_EQ(titles_of(platform), c.titles);
        const std::string log_path = platform.temp + "/" + LOG_NAME;
        EXPECT_EQ(platform.error_stream,
                  c.error_text + (c.logged ? "Log file: " + log_path + "\n" : ""));
        EXPECT_EQ(files_in(platform.temp),
                  c.logged ? std::vector<std::string>{LOG_NAME} : std::vector<std::string>{});
        EXPECT_EQ(platform.console, "");
    }
}

// The notice tells what stopped the run and where the log is; the log holds it all before the
// box waits for the operator; what was prepared is gone by then, and the guard is held to the
// end.
TEST(InstallerProgram, AStopBeforeTheBannerIsShownToldOnStderrAndLoggedWithTheGuardHeld) {
    FakePlatform platform;
    struct Unpacked {
        FakePlatform& platform;
        ~Unpacked() { platform.events.push_back("unpack folder removed"); }
    };
    const int exit_status = installer::run_installer_program(
        platform, [&]() -> std::unique_ptr<installer::PreparedInstallation> {
            Unpacked unpacked{platform};
            throw platform::OsError(DAMAGED, 13);
        });
    EXPECT_EQ(exit_status, 1);

    const std::string log_path = platform.temp + "/" + LOG_NAME;
    EXPECT_EQ(platform.events, (std::vector<std::string>{
                                   GUARD_TAKEN,
                                   "unpack folder removed",
                                   "error stream " + DAMAGED + "\n",
                                   "error stream Log file: " + log_path + "\n",
                                   "notice " + COULD_NOT_START,
                                   "installer guard released",
                               }));
    ASSERT_EQ(platform.notices.size(), 1u);
    EXPECT_EQ(platform.notices[0].lines,
              (std::vector<std::string>{
                  "The installer stopped before the installation began:",
                  DAMAGED,
                  "",
                  "WHAT YOU CAN DO:",
                  "1. If the installer file is said to be damaged or incomplete, download or "
                  "copy it again",
                  "2. Ensure you're running as Administrator",
                  "3. Try running the installer again",
                  "",
                  "STILL HAVING PROBLEMS?",
                  "• Contact technical support",
                  "• Include this message and the install log: " + log_path,
                  "",
                  "Click OK to close the installer.",
              }));

    const std::string log = read_file(log_path);
    EXPECT_TRUE(log.starts_with("Installer: " + std::string(sql_data::APP_NAME) + " installer "))
        << log;
    EXPECT_NE(log.find("\nOperating system: FakeOS 1.0 (build 4711)\nUser: operator\nSQLite: "),
              std::string::npos)
        << log;
    for (const std::string& record : std::vector<std::string>{
             "] [stderr] " + DAMAGED + "\n",
             "] [error] Installation could not start (OS error code 13)\n",
             "] [notice] " + COULD_NOT_START + "\n",
             "] [notice] | • Include this message and the install log: " + log_path + "\n",
             "] [outcome] failure, exit status 1\n",
         }) {
        EXPECT_NE(log.find(record), std::string::npos) << record << "\n" << log;
    }
}

TEST(InstallerProgram, AStopWhoseLogCannotBeWrittenIsStillShownAndNamesNoLog) {
    FakePlatform platform;
    platform.inject_fault(test_support::FakeOperation::create_append_only_file, "install-",
                          "cannot create '" + platform.temp + "/" + LOG_NAME + "': Disk full");
    const int exit_status = installer::run_installer_program(
        platform, []() -> std::unique_ptr<installer::PreparedInstallation> {
            throw platform::OsError(DAMAGED);
        });
    EXPECT_EQ(exit_status, 1);
    EXPECT_EQ(platform.error_stream, DAMAGED + "\n");
    EXPECT_EQ(platform.console, "   Could not write the log file: cannot create '" + platform.temp +
                                    "/" + LOG_NAME + "': Disk full\n");
    ASSERT_EQ(platform.notices.size(), 1u);
    EXPECT_EQ(platform.notices[0].lines.at(10), "• Include this message");
}

}  // namespace
