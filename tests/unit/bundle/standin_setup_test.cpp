// The stand-in setup program that development payloads carry: it installs only when called as
// the installer calls it, and fails on request through a file placed beside it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/os_platform.h"
#include "scoped_environment.h"
#include "sql_data/variants.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::write_file;

// Each test gets a fresh fixture, so the temp folder, the copied program, the HOME setting and the
// install folder belong to that test alone.
class StandinSetupTest : public ::testing::Test {
  protected:
    StandinSetupTest() {
        // A copy of its own, so that a failure file beside it touches no other test.
        fs::create_directories(setup_program.parent_path());
        // Members are built in declaration order before this body runs, so temp and setup_program
        // already hold their paths here.
        fs::copy_file(STANDIN_SETUP_PROGRAM, setup_program);
    }

    // Runs the copy, not the build output, and returns the exit status that the platform layer
    // reports, which the tests compare with 0 or 7.
    int run(const std::vector<std::string>& arguments) {
        return os->run_program(setup_program.string(), arguments);
    }

    // The shortcut is expected under the Desktop folder of the HOME set below, named after the
    // simple application name.
    fs::path shortcut() const {
        return home / "Desktop" / (std::string(sql_data::APP_NAME_SIMPLE) + ".lnk");
    }

    test_support::TempFolder temp;
    const fs::path setup_program = temp.path() / "payload" / std::string(sql_data::APP_FILE);
    const fs::path home = temp.path() / "home";
    // Declared after home so that home is already built; points HOME into the temp folder, so the
    // shortcut lands there.
    const ScopedEnvironment home_variable{"HOME", home.string()};
    // The fixture never creates this folder, so its existence after a run is how the tests tell
    // that an install happened.
    const fs::path app_folder = temp.path() / "Program Files" / "Kelmora" / "Kelmora-APP";
    std::unique_ptr<platform::Platform> os = platform::make_os_platform();
};

TEST_F(StandinSetupTest, InstallsIntoTheFolderOfTheLastArgumentAndCreatesTheShortcut) {
    // The one accepted call: the silent flag first, then the folder flag as the last argument.
    const std::vector<std::string> arguments = {"/S", "/D=" + app_folder.string()};
    ASSERT_EQ(run(arguments), 0);
    const std::string marker = read_file(app_folder / "installed-by-standin-setup.txt");
    // The marker lists each received argument on its own line, so this checks that both arrived,
    // in order.
    EXPECT_NE(marker.find("/S\n/D=" + app_folder.string() + "\n"), std::string::npos) << marker;
    // The shortcut's content must name the install folder, not just exist.
    EXPECT_NE(read_file(shortcut()).find(app_folder.string()), std::string::npos);
}

TEST_F(StandinSetupTest, WrongArgumentsFailWithoutInstalling) {
    const std::string folder_argument = "/D=" + app_folder.string();
    // No arguments, each flag alone, the flags reversed, an empty folder value and a lowercase
    // flag: each must fail.
    const std::vector<std::vector<std::string>> wrong_calls = {
        {},
        {"/S"},
        {folder_argument},
        {folder_argument, "/S"},
        {"/S", "/D="},
        {"/s", folder_argument},
    };
    // Folder and shortcut are checked after every call, so an install by any of the wrong calls is
    // caught at that call.
    for (const auto& arguments : wrong_calls) {
        EXPECT_NE(run(arguments), 0) << arguments.size() << " arguments";
        EXPECT_FALSE(fs::exists(app_folder));
        EXPECT_FALSE(fs::exists(shortcut()));
    }
}

TEST_F(StandinSetupTest, ExitStatusFileBesideItMakesItFail) {
    // The file's content is the exit status to return; with 7 the program must fail with 7 and
    // install nothing.
    write_file(setup_program.parent_path() / "standin-setup-exit-code", "7\n");
    EXPECT_EQ(run({"/S", "/D=" + app_folder.string()}), 7);
    EXPECT_FALSE(fs::exists(app_folder));

    // Same file, now holding text that is not a number: the run must still fail rather than fall
    // back to installing.
    write_file(setup_program.parent_path() / "standin-setup-exit-code", "not a number");
    EXPECT_NE(run({"/S", "/D=" + app_folder.string()}), 0);
    EXPECT_FALSE(fs::exists(app_folder));
}

}  // namespace
