// End to end: the install log of runs of the built installer: one new log per run, every console
// line in it, no secret in it, a log that cannot be written never changing the outcome, and a
// killed run's log readable up to its last line.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "deployment_settings.h"
#include "encryption/key_derivation.h"
#include "product_databases.h"
#include "running_program.h"
#include "sandbox.h"
#include "text_lines.h"

namespace {

namespace fs = std::filesystem;
using test_support::lines_of;
using test_support::read_file;
using test_support::RunningProgram;
using test_support::RunResult;
using test_support::Sandbox;
using test_support::write_file;

// Built-in paths of the installer program and the source folder every test in this file runs it
// against.
const std::string INSTALLER = INSTALLER_PROGRAM;
const std::string SOURCE_DIR = INSTALLER_SOURCE_DIR;

// The default logs folder; the folder-is-a-file test writes a plain file here so the installer
// cannot create it.
std::string logs_folder(const Sandbox& sandbox) {
    return sandbox.app_data() + "/Kelmtemp/logs";
}

// Full paths of every entry, or an empty list when the folder does not exist; sorted so that the
// order does not depend on the directory listing.
std::vector<std::string> logs_in(const std::string& folder) {
    std::vector<std::string> logs;
    if (fs::is_directory(folder)) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            logs.push_back(entry.path().string());
        }
    }
    std::sort(logs.begin(), logs.end());
    return logs;
}

// The path the run's last console line names.
std::string announced_log(const RunResult& result) {
    const std::vector<std::string> lines = lines_of(result.out);
    const std::string prefix = "Log file: ";
    // Either failure is recorded but returns an empty path, so the calling test keeps going and
    // reports its own checks too.
    if (lines.empty() || !lines.back().starts_with(prefix)) {
        ADD_FAILURE() << "the last console line does not name the log:\n" << result.out;
        return "";
    }
    return lines.back().substr(prefix.size());
}

// Every line the program printed stands whole in the log, after an offset.
void expect_every_line_logged(const std::string& out, const std::string& log) {
    for (const auto& line : lines_of(out)) {
        // Every regex metacharacter in the console line gets a backslash ($& is the whole match),
        // so a line such as "Size (KB): 3" matches literally; it must start the log or follow a
        // newline, after an offset like "[  12.345] " with optional left padding and three
        // decimals, and be followed directly by a newline.
        const std::regex logged(
            "(^|\n)\\[ *\\d+\\.\\d{3}\\] " +
            std::regex_replace(line, std::regex(R"([\\^$.|?*+()\[\]{}])"), R"(\$&)") + "\n");
        EXPECT_TRUE(std::regex_search(log, logged)) << "not in the log: '" << line << "'";
    }
}

TEST(InstallLog, EachRunAddsOneLogThatHoldsEveryConsoleLine) {
    const Sandbox sandbox;
    // A fresh sandbox holds no logs, so exactly one log is expected afterwards.
    const RunResult first = sandbox.run(INSTALLER, SOURCE_DIR);
    ASSERT_EQ(first.exit_status, 0) << first.out << first.err;
    const std::vector<std::string> after_first = logs_in(logs_folder(sandbox));
    ASSERT_EQ(after_first.size(), 1u);
    // The path announced on the console must be the file actually written.
    EXPECT_EQ(announced_log(first), after_first[0]);
    // The file name is "install-", eight digits, a dash, six digits, then ".log".
    EXPECT_TRUE(std::regex_match(fs::path(after_first[0]).filename().string(),
                                 std::regex(R"(install-\d{8}-\d{6}\.log)")));
    const std::string first_log = read_file(after_first[0]);
    expect_every_line_logged(first.out, first_log);
    EXPECT_NE(first_log.find("] [outcome] success, exit status 0\n"), std::string::npos);

    const RunResult second = sandbox.run(INSTALLER, SOURCE_DIR);
    ASSERT_EQ(second.exit_status, 0) << second.out << second.err;
    const std::vector<std::string> after_second = logs_in(logs_folder(sandbox));
    ASSERT_EQ(after_second.size(), 2u);
    // Reading the first log again after the second run shows the second run added nothing to it.
    EXPECT_EQ(read_file(after_first[0]), first_log) << "an earlier log is never touched";
    const std::string second_log = read_file(announced_log(second));
    expect_every_line_logged(second.out, second_log);
    // The first run left a database behind, so the second run logs a backup under Kelmtemp whose
    // name starts with "database-".
    EXPECT_NE(second_log.find("] [database] Backup: " + sandbox.app_data() + "/Kelmtemp/database-"),
              std::string::npos)
        << second_log;
}

TEST(InstallLog, HoldsNeitherTheResetPinShownNorTheMasterPinSaltOrKey) {
    const Sandbox sandbox;
    const RunResult result = sandbox.run(INSTALLER, SOURCE_DIR);
    ASSERT_EQ(result.exit_status, 0) << result.out << result.err;
    std::smatch shown;
    // The reset PIN is shown on stderr in a box line drawn with "│"; the eight digits are captured
    // so the log can be searched for them.
    ASSERT_TRUE(
        std::regex_search(result.err, shown, std::regex("\n│          Reset PIN: ([0-9]{8})\n")))
        << result.err;
    const std::string pin = shown[1];
    std::string log = read_file(announced_log(result));
    // In the log the same line is written with a plain "|" and the PIN masked by eight asterisks.
    EXPECT_NE(log.find("] [notice] |          Reset PIN: ********\n"), std::string::npos) << log;
    EXPECT_EQ(log.find(pin), std::string::npos);
    EXPECT_EQ(log.find(deployment_settings::KDF_SALT), std::string::npos);
    EXPECT_EQ(log.find(encryption::derive_fernet_key(deployment_settings::MASTER_PIN,
                                                     deployment_settings::KDF_SALT)),
              std::string::npos);
    // The master PIN is short: looked for as a number of its own, outside the sandbox's paths,
    // whose random names may hold its digits by chance.
    log = std::regex_replace(log, std::regex(sandbox.path()), "<sandbox>");
    // Digit boundaries on both sides keep a longer number that merely contains the master PIN from
    // counting.
    EXPECT_FALSE(std::regex_search(log, std::regex(std::string("(^|[^0-9])") +
                                                   deployment_settings::MASTER_PIN + "([^0-9]|$)")))
        << log;
}

TEST(InstallLog, LogsFolderThatIsAFileSendsTheLogToTheTemporaryFolderAndSaysSo) {
    const Sandbox sandbox;
    // A plain file where the logs folder belongs makes creating that folder fail.
    write_file(logs_folder(sandbox), "the operator's file\n");
    const RunResult result = sandbox.run(INSTALLER, SOURCE_DIR);
    EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
    // The fallback log is expected as the only entry in the sandbox's tmp folder.
    const std::vector<std::string> logs = logs_in(sandbox.path("tmp"));
    ASSERT_EQ(logs.size(), 1u) << result.out;
    EXPECT_NE(result.out.find("\n   Writing the log file to '" + logs[0] +
                              "' instead: cannot create folder '" + logs_folder(sandbox) + "': "),
              std::string::npos)
        << result.out;
    EXPECT_EQ(announced_log(result), logs[0]);
    expect_every_line_logged(result.out, read_file(logs[0]));
    EXPECT_NE(result.err.find("✅ Installation Completed Successfully"), std::string::npos);
    // The operator's file in place of the folder is left exactly as written.
    EXPECT_EQ(read_file(logs_folder(sandbox)), "the operator's file\n");
}

TEST(InstallLog, AnUpgradeLogsTheDatabaseFacts) {
    const Sandbox sandbox;
    const std::string database = sandbox.app_data() + "/Kelmtemp/database.db";
    // An older product database where the installer upgrades it; its size is taken before the run.
    write_file(database, test_support::older_product_database());
    const auto size_before = fs::file_size(database);
    const RunResult result = sandbox.run(INSTALLER, SOURCE_DIR);
    ASSERT_EQ(result.exit_status, 0) << result.out << result.err;
    const std::string log = read_file(announced_log(result));
    // "Size after" reads the same path once the run is over; "Revision after" is the last revision
    // on the path from the older one to head.
    for (const std::string& fact : {
             "Size before: " + std::to_string(size_before) + " bytes",
             std::string("Revision before: ") + test_support::OLDER_REVISION,
             "Revision after: " + test_support::revisions_from_older_to_head().back(),
             "Size after: " + std::to_string(fs::file_size(database)) + " bytes",
         }) {
        EXPECT_NE(log.find("] [database] " + fact + "\n"), std::string::npos) << fact << "\n"
                                                                              << log;
    }
}

TEST(InstallLog, AKilledRunLeavesItsLogReadableUpToItsLastLine) {
    const Sandbox sandbox;
    // Started without arguments so its output can be watched while it runs.
    RunningProgram installer(INSTALLER, SOURCE_DIR, {}, sandbox.environment());
    ASSERT_TRUE(installer.wait_for_line("Installing Database ...")) << installer.out();
    // Killed as soon as the line is seen, mid-installation.
    installer.kill();
    const RunResult killed = installer.finish();
    const std::vector<std::string> logs = logs_in(logs_folder(sandbox));
    ASSERT_EQ(logs.size(), 1u);
    const std::string log = read_file(logs[0]);
    // The log begins with its "Installer: " header and ends on a newline, so no half-written line
    // is left.
    EXPECT_TRUE(log.starts_with("Installer: ")) << log;
    EXPECT_TRUE(log.ends_with("\n")) << "whole lines only: " << log;
    // Everything printed up to the line the test waited for; later lines may or may not have
    // been printed before the kill.
    const std::string printed =
        killed.out.substr(0, killed.out.find("Installing Database ...\n") +
                                 std::string("Installing Database ...\n").size());
    expect_every_line_logged(printed, log);
}

}  // namespace
