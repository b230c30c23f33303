// End to end: a database another process holds locked while the installer needs it. A lock
// let go within the wait does no harm: the upgrade completes with every row. A lock held past
// the wait never lets the installer copy the database behind SQLite's back: the older
// installation's database stays in its folder and the operator is told what to do.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "database_reading.h"
#include "migrations/script_directory.h"
#include "product_databases.h"
#include "running_program.h"
#include "sandbox.h"

namespace {

namespace fs = std::filesystem;
using test_support::Companions;
using test_support::DatabaseReading;
using test_support::read_database;
using test_support::read_database_bytes;
using test_support::read_file;
using test_support::RunningProgram;
using test_support::RunResult;
using test_support::same_rows;
using test_support::Sandbox;
using test_support::write_file;

const std::string INSTALLER = INSTALLER_PROGRAM;
const std::string SOURCE_DIR = INSTALLER_SOURCE_DIR;
const std::string WRITER = DATABASE_WRITER;

class DatabaseLock : public ::testing::Test {
  protected:
    // The writer program holding the exclusive lock on file; it lets go `seconds` after the
    // test closes its stdin.
    std::unique_ptr<RunningProgram> hold_lock(const fs::path& file, const std::string& seconds) {
        auto holder = std::make_unique<RunningProgram>(
            WRITER, sandbox.path(), std::vector<std::string>{"hold", file.string(), seconds},
            sandbox.environment(), RunningProgram::Stdin::piped);
        EXPECT_TRUE(holder->wait_for_line("ready")) << holder->err();
        return holder;
    }

    Sandbox sandbox;
    const fs::path old_folder = sandbox.old_installation_folder();
    const fs::path data_folder = sandbox.data_folder();
};

TEST_F(DatabaseLock, ALockLetGoWithinTheWaitDelaysTheUpgradeAndLosesNothing) {
    const fs::path database = data_folder / "database.db";
    write_file(database, test_support::older_product_database());
    const auto holder = hold_lock(database, "2.5");
    ASSERT_FALSE(HasFailure());

    RunningProgram installer(INSTALLER, SOURCE_DIR, {}, sandbox.environment());
    ASSERT_TRUE(installer.wait_for_line("Installing Database ...")) << installer.out();
    // The stage pauses a second before it opens the database, so it finds the lock held and
    // must wait for it; counted from here, the lock goes well within the installer's wait,
    // however long the stages before took.
    holder->close_stdin();
    const RunResult result = installer.finish();
    const RunResult held = holder->finish();
    EXPECT_EQ(held.exit_status, 0) << held.err;
    EXPECT_EQ(result.exit_status, 0) << result.out << result.err;

    const DatabaseReading expected = read_database_bytes(test_support::older_product_database());
    const DatabaseReading after = read_database(database, Companions::taken_along);
    EXPECT_EQ(after.integrity, "ok");
    EXPECT_EQ(after.revision,
              migrations::ScriptDirectory(SOURCE_DIR + "/alembic").get_current_head());
    EXPECT_TRUE(same_rows(expected, after));
}

TEST_F(DatabaseLock, AnOldDatabaseLockedPastTheWaitStaysInItsFolderAndTheOperatorIsTold) {
    const fs::path old_database = old_folder / "database.db";
    write_file(old_database, test_support::older_product_database());
    const auto holder = hold_lock(old_database, "0");
    ASSERT_FALSE(HasFailure());

    const RunResult result = sandbox.run(INSTALLER, SOURCE_DIR);
    holder->close_stdin();
    EXPECT_EQ(holder->finish().exit_status, 0);

    EXPECT_NE(result.err.find("⚠️ Manual Action Required: Database Migration Failed"),
              std::string::npos)
        << result.out << result.err;
    ASSERT_TRUE(fs::exists(old_database)) << result.out;
    EXPECT_EQ(read_file(old_database), test_support::older_product_database());
    // Nothing of it was copied: whatever the data folder holds now has none of its rows.
    const DatabaseReading old = read_database_bytes(test_support::older_product_database());
    fs::create_directories(data_folder);
    for (const auto& entry : fs::directory_iterator(data_folder)) {
        if (entry.is_regular_file() && !entry.path().filename().string().starts_with(".")) {
            EXPECT_FALSE(same_rows(old, read_database(entry.path(), Companions::left_behind)))
                << entry.path() << " holds the old database's rows";
        }
    }
}

}  // namespace
