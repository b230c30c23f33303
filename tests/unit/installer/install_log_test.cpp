// The install log of whole runs through the fake platform: what it holds and in what order,
// that the reset PIN never reaches it, where it goes, and that a log which cannot be written
// never changes the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "installer_fixture.h"
#include "sql_data/variants.h"
#include "text_lines.h"

namespace {

using test_support::InstallerTest;
using test_support::lines_of;
using test_support::read_file;
using test_support::write_file;

const std::string LOG_NAME = "install-20261217-093015.log";
const std::regex OFFSET_PREFIX(R"(^\[ *\d+\.\d{3}\] )");

// The log's lines without their offsets; header lines have none and are left out.
std::vector<std::string> records_of(const std::string& log) {
    std::vector<std::string> records;
    for (const auto& line : lines_of(log)) {
        std::smatch prefix;
        if (std::regex_search(line, prefix, OFFSET_PREFIX)) {
            records.push_back(prefix.suffix());
        }
    }
    return records;
}

// The position of `wanted` among records from `from` on; records.size() when it is not there.
std::size_t find_record(const std::vector<std::string>& records, const std::string& wanted,
                        std::size_t from = 0) {
    return static_cast<std::size_t>(
        std::find(records.begin() + static_cast<std::ptrdiff_t>(from), records.end(), wanted) -
        records.begin());
}

class InstallLogTest : public InstallerTest {
  protected:
    std::string logs_folder() { return installer().temp_files_folder + "/logs"; }
    std::string data_folder_log() { return read_file(logs_folder() + "/" + LOG_NAME); }
};

TEST_F(InstallLogTest, AWholeRunIsLoggedInOrderFromHeaderToTheClosingNotice) {
    platform.random_values = {48213975};
    ASSERT_TRUE(installer().run_installation());
    const std::string log = data_folder_log();

    const std::string header_start =
        "Installer: " + std::string(sql_data::APP_NAME) + " installer " + INSTALLER_VERSION +
        ", variant " + std::string(sql_data::APP_NAME_SIMPLE) +
        " (client code \"QKL\")\n"
        "Operating system: FakeOS 1.0 (build 4711)\n"
        "User: operator\n"
        "Program Files folder: " +
        installer().installation_folder + "\nData folder: " + installer().temp_files_folder +
        "\nOlder installation folder: " + installer().old_files_folder +
        "\nPayload root: " + platform.root("payload") + " (tool files and setup program); " +
        INSTALLER_SOURCE_DIR + " (migration resources)\n";
    EXPECT_TRUE(log.starts_with(header_start)) << log;
    EXPECT_TRUE(std::regex_search(log, std::regex("\nSQLite: 3\\.\\d+\\.\\d+\nOpenSSL: OpenSSL "
                                                  "\\d[^\n]*\nStarted: 2026-12-17 09:30:15\n\n")))
        << log;

    // Every console line, in order and whole: the announcement the location notice interrupts
    // is repeated with its "Done!".
    const std::vector<std::string> records = records_of(log);
    std::size_t position = 0;
    for (const auto& line : lines_of(platform.console)) {
        position = find_record(records, line, position);
        ASSERT_LT(position, records.size()) << "console line not in the log: " << line << "\n"
                                            << log;
    }
    EXPECT_EQ(records.front(), std::string(sql_data::ASCII_ART.front()))
        << "lines printed before the file could be opened come first";

    // Pauses are the fake clock's only movement, so offsets and durations are exact.
    for (const char* expected : {
             "[   1.000] [stage] Process shutdown: 0.000 s",
             "[   1.000] [stage] Folders: 0.000 s",
             "[   2.500] [stage] Tool files: 1.500 s",
             "[   3.500] [notice] 📍 Installation Location Information",
             "[   3.500] [notice] | • A desktop shortcut will be created",
             "[   4.000] [stage] Application setup: 1.500 s",
             "[   5.000] The alembic_version table does not exist, applying all migrations.",
             "[   5.000] [database] Revision before: none (no alembic_version table)",
             "[   5.000] [notice] |          Reset PIN: ********",
             "[   5.500] [stage] Database: 1.500 s",
             "[   5.500] [outcome] success, exit status 0",
         }) {
        EXPECT_NE(log.find(std::string("\n") + expected + "\n"), std::string::npos)
            << expected << "\n"
            << log;
    }
    EXPECT_NE(log.find("[   1.000] [stage] Welcome: 1.000 s"), std::string::npos);
    EXPECT_NE(log.find("[   3.500] Installing " + std::string(sql_data::APP_NAME_SIMPLE) +
                       " ... Done!\n"),
              std::string::npos);
    EXPECT_TRUE(
        std::regex_search(log, std::regex(R"(\[database\] Revision after: [0-9a-f]{12}\n)")));
    EXPECT_NE(log.find("[database] Size after: " +
                       std::to_string(std::filesystem::file_size(installer().temp_files_folder +
                                                                 "/database.db")) +
                       " bytes\n"),
              std::string::npos);

    // The operator saw the PIN; the log holds only the mask.
    ASSERT_EQ(platform.notices[1].lines[4], "         Reset PIN: 48213975");
    EXPECT_EQ(log.find("48213975"), std::string::npos);

    // The log's path is the last console line; the closing notice ends the log.
    const std::size_t log_line =
        find_record(records, "Log file: " + logs_folder() + "/" + LOG_NAME);
    ASSERT_LT(log_line + 1, records.size());
    EXPECT_EQ(records[log_line - 1], "[outcome] success, exit status 0");
    EXPECT_EQ(records[log_line + 1], "[notice] ✅ Installation Completed Successfully");
    EXPECT_EQ(records.back(), "[notice] | Click OK to close the installer.");
    EXPECT_TRUE(log.ends_with("\n"));
}

TEST_F(InstallLogTest, ErrorsAreLoggedWithTheirContextAndTheOsErrorCodeTheyCarry) {
    std::filesystem::remove(platform.root("payload/sqldiff.exe"));
    platform.start_error = "cannot start the setup program: made up";
    EXPECT_FALSE(installer().run_installation());
    const std::string log = data_folder_log();
    EXPECT_NE(log.find("] [error] Error copying sqldiff.exe (OS error code 2)\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("] [error] Error installing application (no error code)\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("] [outcome] failure, exit status 1\n"), std::string::npos);
}

TEST_F(InstallLogTest, WithoutADataFolderTheLogGoesToTheTemporaryFolder) {
    // A file where the Program Files folder should be: the OS refuses the folder with an error
    // code, which the log finds inside the wrapping installation error.
    write_file(platform.program_files, "not a folder");
    EXPECT_FALSE(installer().run_installation());
    EXPECT_FALSE(std::filesystem::exists(installer().temp_files_folder))
        << "the data folder is never made for the log's sake";
    const std::string log = read_file(platform.temp + "/" + LOG_NAME);
    EXPECT_TRUE(
        std::regex_search(log, std::regex(R"(\] \[error\] Unexpected error during installation )"
                                          R"(\(OS error code \d+\)\n)")))
        << log;
    EXPECT_TRUE(platform.console.ends_with("Log file: " + platform.temp + "/" + LOG_NAME + "\n"));
}

TEST_F(InstallLogTest, ATakenNameGetsASuffixAndTheEarlierLogIsLeftAlone) {
    write_file(logs_folder() + "/" + LOG_NAME, "an earlier run\n");
    write_file(logs_folder() + "/install-20261217-093015-1.log", "another earlier run\n");
    ASSERT_TRUE(installer().run_installation());
    EXPECT_TRUE(platform.console.ends_with("Log file: " + logs_folder() +
                                           "/install-20261217-093015-2.log\n"));
    EXPECT_EQ(data_folder_log(), "an earlier run\n");
    EXPECT_EQ(read_file(logs_folder() + "/install-20261217-093015-1.log"), "another earlier run\n");
    EXPECT_TRUE(
        read_file(logs_folder() + "/install-20261217-093015-2.log").starts_with("Installer: "));
}

// A data folder whose "logs" cannot take the log still leaves one for support: in the temporary
// folder, said on the console once with where and why, named at the end and holding the whole
// run. `reason` is a pattern of the error that kept the log out of "logs".
class LogMovedTest : public InstallLogTest {
  protected:
    void expect_log_in_temporary_folder(const std::string& reason) {
        ASSERT_TRUE(installer().run_installation());

        const std::string temp_log = platform.temp + "/" + LOG_NAME;
        const std::regex moved("\n   Writing the log file to '" + temp_log +
                               "' instead: " + reason + "\n");
        EXPECT_TRUE(std::regex_search(platform.console, moved)) << platform.console;
        const std::vector<std::string> lines = lines_of(platform.console);
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& line) {
                                    return line.find("log file") != std::string::npos;
                                }),
                  1)
            << platform.console;
        EXPECT_TRUE(platform.console.ends_with("Log file: " + temp_log + "\n")) << platform.console;
        EXPECT_EQ(platform.notices.back().title, "✅ Installation Completed Successfully");

        const std::string log = read_file(temp_log);
        EXPECT_TRUE(log.starts_with("Installer: ")) << log;
        const std::vector<std::string> records = records_of(log);
        for (const auto& line : lines) {
            EXPECT_LT(find_record(records, line), records.size()) << "not in the log: " << line;
        }
    }
};

TEST_F(LogMovedTest, LogsThatIsAFile) {
    write_file(logs_folder(), "a file where the logs folder should be");
    expect_log_in_temporary_folder("cannot create folder '" + logs_folder() + "': [^\n]+");
    EXPECT_EQ(read_file(logs_folder()), "a file where the logs folder should be")
        << "the operator's file is left as it was";
}

TEST_F(LogMovedTest, LogsWhereTheUserMayNotWrite) {
    platform.inject_fault(test_support::FakeOperation::create_append_only_file, "/logs/",
                          "cannot create 'the log': Access is denied.",
                          test_support::FaultKind::access_denied);
    expect_log_in_temporary_folder("cannot create 'the log': Access is denied\\.");
}

TEST_F(InstallLogTest, ALogThatCannotBeOpenedAnywhereCostsOneConsoleLineAndNothingElse) {
    write_file(logs_folder(), "a file where the logs folder should be");
    platform.inject_fault(test_support::FakeOperation::create_directories, platform.temp,
                          "cannot create folder '" + platform.temp + "': Read-only file system");
    ASSERT_TRUE(installer().run_installation());
    const std::vector<std::string> lines = lines_of(platform.console);
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "   Could not write the log file: cannot create folder '" + platform.temp +
                             "': Read-only file system"),
              1)
        << platform.console;
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                                return line.find("log file") != std::string::npos;
                            }),
              1);
    EXPECT_EQ(platform.console.find("Log file: "), std::string::npos);
    EXPECT_EQ(platform.notices.back().title, "✅ Installation Completed Successfully");
    EXPECT_EQ(read_file(logs_folder()), "a file where the logs folder should be");
}

TEST_F(InstallLogTest, AWriteThatFailsMidRunCostsOneConsoleLineAndTheRunGoesOn) {
    installer()._create_directories();
    installer()._open_install_log();
    platform.inject_fault(test_support::FakeOperation::append, LOG_NAME,
                          "cannot write 'the log': No space left on device");
    installer()._install_files();
    installer()._announce_install_log();
    EXPECT_FALSE(installer().installation_failed);
    EXPECT_EQ(platform.console,
              "   Could not write the log file: cannot write 'the log': No space left on device\n"
              "Installing API ... Done!\n")
        << "a log that lacks part of the run is not named";
    EXPECT_EQ(data_folder_log().find("Installing API"), std::string::npos)
        << "the log ends where writing failed";
}

// A full disk lets the log file be created but takes none of its text: the console never names
// an empty log.
TEST_F(InstallLogTest, ALogThatTakesNoTextIsNotNamedAndTheRunSucceeds) {
    platform.inject_fault(test_support::FakeOperation::append, LOG_NAME,
                          "cannot write 'the log': No space left on device");
    ASSERT_TRUE(installer().run_installation());
    const std::vector<std::string> lines = lines_of(platform.console);
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "   Could not write the log file: cannot write 'the log': No space left "
                         "on device"),
              1)
        << platform.console;
    EXPECT_EQ(platform.console.find("Log file: "), std::string::npos) << platform.console;
    EXPECT_EQ(data_folder_log(), "");
    EXPECT_EQ(platform.notices.back().title, "✅ Installation Completed Successfully");
}

// The line naming the log is itself written to it first: when that write fails, the operator
// reads why instead.
TEST_F(InstallLogTest, WhenTheLineNamingTheLogCannotBeLoggedTheFailureIsShownInstead) {
    installer()._create_directories();
    installer()._open_install_log();
    installer()._install_files();
    platform.inject_fault(test_support::FakeOperation::append, LOG_NAME,
                          "cannot write 'the log': No space left on device");
    installer()._announce_install_log();
    EXPECT_EQ(platform.console,
              "Installing API ... Done!\n"
              "   Could not write the log file: cannot write 'the log': No space left on device\n");
    EXPECT_TRUE(data_folder_log().ends_with("Installing API ... Done!\n"));
}

}  // namespace
