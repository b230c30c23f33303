// Reading a database before anything may change: the file is never created, a journal is never
// rolled back, a WAL-mode database keeps no companions the reader set down, every read happens
// in one transaction, and another process's lock is waited for up to the busy timeout.
#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>

#include "database_probe.h"
#include "dying_writer.h"
#include "platform/os_platform.h"
#include "sql_data/orm/engine.h"
#include "sql_data/orm/errors.h"
#include "sql_data/read_only_database.h"
#include "temp_folder.h"

namespace {

using sql_data_test::execute;
using test_support::read_file;
using test_support::TempFolder;

// Each test gets a fresh folder, a database path inside it, and the OS platform that
// read_without_changes requires.
class ReadOnlyDatabaseTest : public ::testing::Test {
  protected:
    // Every file in the folder with the size and a hash of its bytes.
    std::map<std::string, std::string> files() const {
        // Comparing these maps before and after a read shows whether any file appeared,
        // disappeared or changed its bytes.
        std::map<std::string, std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            const std::string bytes = read_file(entry.path());
            found[entry.path().filename().string()] =
                std::to_string(bytes.size()) + " bytes, hash " +
                std::to_string(std::hash<std::string>{}(bytes));
        }
        return found;
    }

    std::string count_members() {
        std::string count;
        // The count comes back as text. If read_without_changes throws, the exception propagates
        // to the test and count is never returned.
        sql_data::read_without_changes(*os, file, [&](SQLite::Database& database) {
            count = database.execAndGet("SELECT count(*) FROM members").getString();
        });
        return count;
    }

    std::unique_ptr<platform::Platform> os = platform::make_os_platform();
    TempFolder folder;
    std::string file = folder / "database.db";
};

TEST_F(ReadOnlyDatabaseTest, AMissingFileIsAnErrorAndIsNotCreated) {
    // The file was never created, so the read throws, and the folder must still be empty
    // afterwards.
    EXPECT_THROW(count_members(), sql_data::orm::DatabaseError);
    EXPECT_TRUE(files().empty());
}

TEST_F(ReadOnlyDatabaseTest, EveryReadIsInOneTransaction) {
    execute(file, "CREATE TABLE members (id INTEGER PRIMARY KEY)");
    sql_data::read_without_changes(*os, file, [&](SQLite::Database& database) {
        // A zero autocommit flag means a transaction is open for the whole callback. The insert
        // fails because the connection is read-only.
        EXPECT_EQ(sqlite3_get_autocommit(database.getHandle()), 0);
        EXPECT_EQ(database.execAndGet("SELECT count(*) FROM members").getInt(), 0);
        EXPECT_THROW(database.exec("INSERT INTO members (id) VALUES (1)"), SQLite::Exception)
            << "read-only";
    });
}

TEST_F(ReadOnlyDatabaseTest, ADatabaseInEitherJournalModeIsLeftAsItWasFound) {
    for (const char* mode : {"DELETE", "WAL"}) {
        SCOPED_TRACE(mode);
        // Each mode starts from an empty folder, so files left by the previous pass cannot affect
        // the comparison.
        std::filesystem::remove_all(folder.path());
        std::filesystem::create_directories(folder.path());
        execute(file, std::string("PRAGMA journal_mode = ") + mode +
                          "; CREATE TABLE members (id INTEGER PRIMARY KEY);"
                          " INSERT INTO members (id) VALUES (1), (2)");
        const auto before = files();
        ASSERT_EQ(before.size(), 1u) << "closed cleanly, the database is its file alone";
        EXPECT_EQ(count_members(), "2");
        // The read adds no -wal or -shm file and changes no bytes, in either journal mode.
        EXPECT_EQ(files(), before);
    }
}

TEST_F(ReadOnlyDatabaseTest, AWriteAheadLogIsReadAndKept) {
    // The dying writer leaves the database with a write-ahead log beside it, and the read is
    // expected to count 100 rows with the log applied.
    test_support::leave_dying_writer_database(file, test_support::Leftover::wal, 100, false);
    const auto before = files();
    EXPECT_EQ(count_members(), "100") << "the committed rows of the log included";
    const auto after = files();
    // The shared-memory file is an index SQLite may rebuild; the database is the file and its log.
    for (const char* name : {"database.db", "database.db-wal"}) {
        EXPECT_EQ(after.at(name), before.at(name)) << name;
    }
}

TEST_F(ReadOnlyDatabaseTest, AHotJournalIsNeverRolledBackAndTheReadFails) {
    test_support::leave_dying_writer_database(file, test_support::Leftover::hot_journal, 1000,
                                              false);
    const auto before = files();
    // A hot journal is one that SQLite would normally roll back on open. Here the read must fail
    // instead, and every file, the journal included, keeps its bytes.
    ASSERT_TRUE(before.contains("database.db-journal"));
    EXPECT_ANY_THROW(count_members());
    EXPECT_EQ(files(), before);
}

TEST_F(ReadOnlyDatabaseTest, ALockHeldElsewhereIsWaitedForUpToTheBusyTimeout) {
    execute(file, "CREATE TABLE members (id INTEGER PRIMARY KEY)");
    SQLite::Database writer(file, SQLite::OPEN_READWRITE);
    writer.exec("BEGIN EXCLUSIVE");
    const auto start = std::chrono::steady_clock::now();
    // The exclusive lock is held for the whole read, so the read fails. Its duration shows it
    // waited at least nine tenths of the busy timeout: with 1000 ms that is 900 ms.
    EXPECT_ANY_THROW(count_members());
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    EXPECT_GE(waited.count(), sql_data::orm::BUSY_TIMEOUT_MILLISECONDS * 9 / 10);
    // The writer ends its transaction without having changed the file.
    writer.exec("ROLLBACK");
}

}  // namespace
