// End to end: what killed runs left behind is gone after the next run of the bundled installer:
// hidden staged copies of the operator's databases and unpack folders, each one named on the
// console and in the log. What is not the installer's own stays, and so does an unpack folder
// that a live run (of another sandbox sharing the temporary folder) holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "held_folder.h"
#include "running_program.h"
#include "sandbox.h"
#include "sql_data/variants.h"

namespace {

namespace fs = std::filesystem;
using test_support::HeldFolder;
using test_support::read_file;
using test_support::RunningProgram;
using test_support::RunResult;
using test_support::Sandbox;
using test_support::write_file;

// These tests run the bundled installer, which unpacks into the temporary folder.
const std::string BUNDLE = INSTALLER_SETUP_BUNDLE;
const std::string SOURCE_DIR = INSTALLER_SOURCE_DIR;

// Bare names, sorted, for comparing with expected lists; directory_iterator throws if the folder
// is missing.
std::vector<std::string> entries_of(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The one log the run wrote.
std::string log_of(const Sandbox& sandbox) {
    // Exactly one log is expected; with none, an empty text makes the later searches fail instead
    // of reading a missing file.
    const std::vector<std::string> logs = entries_of(sandbox.data_folder() + "/logs");
    EXPECT_EQ(logs.size(), 1u);
    return logs.empty() ? "" : read_file(sandbox.data_folder() + "/logs/" + logs.front());
}

void expect_shown_and_logged(const std::string& line, const RunResult& result,
                             const std::string& log) {
    // On the console the line must stand whole between newlines; in the log it follows the
    // offset's closing bracket and a space.
    EXPECT_NE(result.out.find("\n" + line + "\n"), std::string::npos) << line << "\n" << result.out;
    EXPECT_NE(log.find("] " + line + "\n"), std::string::npos) << line << "\n" << log;
}

TEST(Leftovers, StagedCopiesAndAbandonedUnpackFoldersGoAndTheRestStays) {
    const Sandbox sandbox;
    const std::string data = sandbox.data_folder();
    const std::string quarantine = sandbox.quarantine_folder();
    const std::string temp = sandbox.path("tmp");
    // Hidden names with a suffix after the installer's own database and backup names; the
    // ".other.txt" file with the same suffix must stay, so the match goes by the name before the
    // suffix.
    write_file(data + "/.database.db.AbC123", "a whole copy of the operator's database");
    write_file(data + "/.database-1797500000.bak.x9Y8z7", "half a backup");
    write_file(data + "/.other.txt.AbC123", "not the installer's");
    // Leftovers in the quarantine folder are swept too.
    write_file(quarantine + "/.database-unencrypted-20261217-093015.db.Q1w2E3", "half a move");
    write_file(temp + "/installer-unpack-AbC123/setup.exe", "left by a killed run");
    write_file(temp + "/installer-unpack-LiVe12/setup.exe", "in use by a live run");
    // live_run keeps this folder held for the whole installer run, so the installer must leave it
    // and its file.
    const HeldFolder live_run(temp + "/installer-unpack-LiVe12");

    const RunResult result = sandbox.run(BUNDLE, SOURCE_DIR);
    ASSERT_EQ(result.exit_status, 0) << result.out << result.err;
    const std::string log = log_of(sandbox);
    // This line has no leading spaces, while each removed copy's line below starts with three.
    expect_shown_and_logged(
        "Removed the unpack folder of an interrupted run: " + temp + "/installer-unpack-AbC123",
        result, log);
    for (const std::string& copy :
         {data + "/.database-1797500000.bak.x9Y8z7", data + "/.database.db.AbC123",
          quarantine + "/.database-unencrypted-20261217-093015.db.Q1w2E3"}) {
        expect_shown_and_logged("   Removed an unfinished copy left by an interrupted run: " + copy,
                                result, log);
        EXPECT_FALSE(fs::exists(copy)) << copy;
    }
    EXPECT_EQ(read_file(data + "/.other.txt.AbC123"), "not the installer's");
    EXPECT_EQ(read_file(temp + "/installer-unpack-LiVe12/setup.exe"), "in use by a live run");
    // Only the held folder is left: both the abandoned unpack folder and the run's own are gone.
    EXPECT_EQ(entries_of(temp), std::vector<std::string>{"installer-unpack-LiVe12"})
        << "the run's own unpack folder is gone too";
}

TEST(Leftovers, ARunKilledOutrightLeavesNothingForGoodAfterTheNextRun) {
    const Sandbox sandbox;
    const std::string temp = sandbox.path("tmp");
    {
        RunningProgram killed(BUNDLE, SOURCE_DIR, {}, sandbox.environment());
        ASSERT_TRUE(killed.wait_for_line("Installing Database ...")) << killed.out();
        killed.kill();
        // finish waits for the killed run to end, so its unpack folder is left as the kill found
        // it.
        killed.finish();
    }
    const std::vector<std::string> left = entries_of(temp);
    ASSERT_EQ(left.size(), 1u) << "the killed run's unpack folder";
    ASSERT_TRUE(left.front().starts_with("installer-unpack-")) << left.front();

    const RunResult rerun = sandbox.run(BUNDLE, SOURCE_DIR);
    ASSERT_EQ(rerun.exit_status, 0) << rerun.out << rerun.err;
    EXPECT_NE(rerun.out.find("Removed the unpack folder of an interrupted run: " + temp + "/" +
                             left.front() + "\n"),
              std::string::npos)
        << rerun.out;
    // The rerun removes the killed run's folder and its own, leaving tmp empty.
    EXPECT_TRUE(entries_of(temp).empty());
}

}  // namespace
