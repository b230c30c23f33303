// End to end: the built installer in a sandbox, from start-up to its exit status.
#include <gtest/gtest.h>

#include <filesystem>

#include "sandbox.h"
#include "sql_data/variants.h"

namespace {

using test_support::read_file;
using test_support::Sandbox;
using test_support::write_file;

const std::string INSTALLER = INSTALLER_PROGRAM;
const std::string SOURCE_DIR = INSTALLER_SOURCE_DIR;

std::string app_name_simple() {
    return std::string(sql_data::APP_NAME_SIMPLE);
}

TEST(StartUp, AFreshRunShowsTheBannerCreatesTheFoldersAndSucceeds) {
    Sandbox sandbox;
    const auto result = sandbox.run(INSTALLER, SOURCE_DIR);
    EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
    // The output must begin with the first banner line followed by a newline; rfind at position 0
    // tests only the start.
    EXPECT_EQ(result.out.rfind(std::string(sql_data::ASCII_ART[0]) + "\n", 0), 0u);
    EXPECT_NE(result.out.find(std::string(sql_data::APP_NAME) + " Installer © "),
              std::string::npos);
    // The completion notice is expected on stderr, apart from the banner on stdout.
    EXPECT_NE(result.err.find("✅ Installation Completed Successfully"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_directory(sandbox.program_files() + "/" + app_name_simple()));
    EXPECT_TRUE(std::filesystem::is_directory(sandbox.app_data() + "/Kelmtemp"));
    EXPECT_TRUE(std::filesystem::is_regular_file(sandbox.program_files() + "/" + app_name_simple() +
                                                 "/Kelmora/database.db"));
}

TEST(StartUp, ADefaultDatabaseThatIsNotSqliteStopsBeforeTheBannerUntouched) {
    Sandbox sandbox;
    const std::string database =
        sandbox.program_files() + "/" + app_name_simple() + "/Kelmora/database.db";
    // 4096 bytes of 'x' have no SQLite header, so the file cannot be read as a database.
    const std::string contents(4096, 'x');
    write_file(database, contents);
    const auto result = sandbox.run(INSTALLER, SOURCE_DIR);
    // Exit 1 with empty stdout shows the run stopped before printing the banner; the file read
    // back unchanged shows it was left as it was.
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find(database), std::string::npos) << result.err;
    EXPECT_EQ(read_file(database), contents);
}

TEST(StartUp, AProgramFilesFolderThatCannotBeCreatedStopsBeforeTheBanner) {
    Sandbox sandbox;
    write_file(sandbox.path("not-a-folder"), "a file where a folder should be");
    // ProgramFiles points below a regular file, so no folder can be made there.
    const auto result = sandbox.run(INSTALLER, SOURCE_DIR, {},
                                    {{"ProgramFiles", sandbox.path("not-a-folder/Program Files")}});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("not-a-folder"), std::string::npos) << result.err;
}

}  // namespace
