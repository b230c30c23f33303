// Settling a database before its file is copied: a real hot journal and a real WAL, left by a
// writer that died, are folded into the file; what cannot be settled is refused, and a copy is
// checked with SQLite.
#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>

#include <filesystem>

#include "database_probe.h"
#include "dying_writer.h"
#include "platform/os_platform.h"
#include "sql_data/database_file.h"
#include "sql_data/orm/errors.h"
#include "temp_folder.h"

namespace {

using sql_data_test::execute;
using test_support::read_file;
using test_support::TempFolder;
using test_support::write_file;

using test_support::leave_dying_writer_database;
using test_support::Leftover;
using test_support::rows_in_file_alone;

// Rows the dying writer is asked to commit. every_row is the report rows_in_file_alone gives once
// all of them are in the file.
constexpr int COMMITTED_ROWS = 2000;

// Each test gets the real OS platform and a fresh temporary folder holding database.db.
class DatabaseFileTest : public ::testing::Test {
  protected:
    std::unique_ptr<platform::Platform> os = platform::make_os_platform();
    TempFolder folder;
    std::string file = folder / "database.db";
};

TEST_F(DatabaseFileTest, SettlingFoldsAHotJournalOrAWalIntoTheFileAlone) {
    struct Case {
        const char* name;
        Leftover leftover;
        std::string companion;
        bool torn;  // whether the file alone lacks what SQLite reads with its companion
    };
    const Case cases[] = {
        {"hot journal", Leftover::hot_journal, "-journal", true},
        {"journal whose writer died before touching the file", Leftover::cold_journal, "-journal",
         false},
        {"write-ahead log", Leftover::wal, "-wal", true},
    };
    const std::string every_row = std::to_string(COMMITTED_ROWS) + ":0";
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // The folder is emptied and recreated so that no file or companion from the previous case
        // is left over.
        std::filesystem::remove_all(folder.path());
        std::filesystem::create_directories(folder.path());
        leave_dying_writer_database(file, test.leftover, COMMITTED_ROWS, false);
        // file_size throws if the companion is missing, so this also checks that the writer left
        // one behind.
        ASSERT_TRUE(std::filesystem::file_size(file + test.companion) > 0);
        // A hot journal or a WAL leaves the file alone incomplete. A cold journal does not,
        // because its writer died before writing to the file.
        ASSERT_EQ(rows_in_file_alone(file) != every_row, test.torn);

        // After settling, the file must hold every row by itself, without its companion.
        EXPECT_EQ(sql_data::settle_database(*os, file), sql_data::Settled::database);
        EXPECT_EQ(rows_in_file_alone(file), every_row);
        // What may stay beside it: nothing, or a journal whose header was never written.
        for (const auto& companion : sql_data::companion_files(file)) {
            // A missing or empty companion is accepted. Any other must be the journal, with a zero
            // first byte.
            if (std::filesystem::exists(companion) && std::filesystem::file_size(companion) > 0) {
                EXPECT_EQ(companion, file + "-journal");
                EXPECT_EQ(read_file(companion).front(), '\0') << companion;
            }
        }
        EXPECT_NO_THROW(sql_data::verify_database(file));
    }
}

// settle_database reports a non-database without changing its bytes, and verify_database then
// throws with a message naming the file.
TEST_F(DatabaseFileTest, AFileThatIsNoDatabaseHasNothingToSettleAndFailsItsCheck) {
    write_file(file, std::string(4096, 'x'));
    EXPECT_EQ(sql_data::settle_database(*os, file), sql_data::Settled::not_a_database);
    EXPECT_EQ(read_file(file), std::string(4096, 'x'));
    try {
        sql_data::verify_database(file);
        FAIL() << "no verdict for a file that is no database";
    } catch (const sql_data::orm::DatabaseError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "cannot verify database '" + file + "': file is not a database");
    }
}

TEST_F(DatabaseFileTest, ADatabaseLockedPastTheBusyTimeoutIsNotSettled) {
    execute(file, "CREATE TABLE members (id INTEGER PRIMARY KEY, name TEXT)");
    // holder stays open until the end of the test, so the exclusive lock is held while
    // settle_database runs.
    SQLite::Database holder(file, SQLite::OPEN_READWRITE);
    holder.exec("BEGIN EXCLUSIVE");
    try {
        // Expected to throw once the busy timeout runs out, instead of returning any Settled
        // value.
        sql_data::settle_database(*os, file);
        FAIL() << "a locked database must not count as settled";
    } catch (const sql_data::orm::DatabaseError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "cannot settle database '" + file + "': database is locked");
    }
}

// Three rounds. An all-zero -shm and an empty -wal are removed. A journal whose leading 512 bytes
// are zero is removed even though pages follow. A journal with other content makes the call throw
// and leaves both it and the -shm in place.
TEST_F(DatabaseFileTest, CompanionsAreRemovedOnlyWhenTheyHoldNothing) {
    execute(file, "CREATE TABLE members (id INTEGER PRIMARY KEY, name TEXT)");
    write_file(file + "-shm", std::string(32768, '\0'));
    write_file(file + "-wal", "");
    sql_data::remove_stale_companions(*os, file);
    EXPECT_FALSE(std::filesystem::exists(file + "-shm"));
    EXPECT_FALSE(std::filesystem::exists(file + "-wal"));

    write_file(file + "-journal", std::string(512, '\0') + "pages never written back");
    sql_data::remove_stale_companions(*os, file);
    EXPECT_FALSE(std::filesystem::exists(file + "-journal")) << "a journal whose header is blank";

    write_file(file + "-journal", "changes of somebody else");
    write_file(file + "-shm", "index");
    EXPECT_THROW(sql_data::remove_stale_companions(*os, file), sql_data::orm::DatabaseError);
    EXPECT_EQ(read_file(file + "-journal"), "changes of somebody else");
    EXPECT_TRUE(std::filesystem::exists(file + "-shm"));
}

}  // namespace
