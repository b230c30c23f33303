// Settling, checking and tidying SQLite database files; see database_file.h.
#include "sql_data/database_file.h"

#include <sqlite3.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "sql_data/in_use_wait.h"
#include "sql_data/orm/engine.h"
#include "sql_data/orm/errors.h"

namespace sql_data {
namespace {

std::string journal_file(const std::string& database_file) {
    return database_file + "-journal";
}
std::string wal_file(const std::string& database_file) {
    return database_file + "-wal";
}
std::string shared_memory_file(const std::string& database_file) {
    return database_file + "-shm";
}

// A WAL holds nothing once it was checkpointed and truncated.
bool wal_holds_changes(platform::Platform& platform, const std::string& file) {
    return platform.exists(file) && platform.file_size(file) > 0;
}

// A rollback journal holds the way back from a half-written transaction only once its header
// has been written. SQLite starts a journal with a zeroed header and writes the header only
// after the journal's pages are safely on disk and before it touches the database file; a
// journal whose first byte is still zero (its writer died early, the file untouched) is ignored
// by SQLite and holds nothing.
bool journal_holds_changes(platform::Platform& platform, const std::string& file) {
    return platform.exists(file) && platform.file_size(file) > 0 &&
           platform.read_file_start(file, 1) != std::string(1, '\0');
}

[[noreturn]] void fail(const std::string& operation, const std::string& database_file,
                       const std::string& reason, int code) {
    throw orm::DatabaseError("cannot " + operation + " '" + database_file + "': " + reason, code,
                             code);
}

void remove_existing(platform::Platform& platform, const std::vector<std::string>& files) {
    for (const std::string& file : files) {
        if (platform.exists(file)) {
            platform.remove_file(file);
        }
    }
}

}  // namespace

std::vector<std::string> companion_files(const std::string& database_file) {
    return {journal_file(database_file), wal_file(database_file),
            shared_memory_file(database_file)};
}

void settle_open_database(SQLite::Database& database, const std::string& database_file) {
    // The first read takes a shared lock, and SQLite rolls a hot journal back before it.
    database.exec("SELECT count(*) FROM sqlite_master");
    // In rollback-journal mode this reports (0, -1, -1) and changes nothing.
    SQLite::Statement checkpoint(database, "PRAGMA wal_checkpoint(TRUNCATE)");
    checkpoint.executeStep();
    if (checkpoint.getColumn(0).getInt() != 0) {
        fail("settle database", database_file,
             "its write-ahead log could not be written back: database is locked", SQLITE_BUSY);
    }
}

Settled settle_database(platform::Platform& platform, const std::string& database_file) {
    const std::string operation = "settle database";
    try {
        // Read-write without create: a hot journal can only be rolled back by a writer, and a
        // file that vanished must not come back empty.
        const auto database =
            open_waiting_while_in_use(platform, database_file, SQLite::OPEN_READWRITE, operation);
        settle_open_database(*database, database_file);
    } catch (const SQLite::Exception& error) {
        if (orm::primary_code(error) == SQLITE_NOTADB) {
            return Settled::not_a_database;
        }
        orm::throw_database_error(operation, database_file, error);
    }
    ensure_no_pending_changes(platform, database_file, operation);
    return Settled::database;
}

void ensure_no_pending_changes(platform::Platform& platform, const std::string& database_file,
                               const std::string& operation) {
    const std::string journal = journal_file(database_file);
    const std::string wal = wal_file(database_file);
    for (const auto& [file, holds_changes] :
         {std::pair(journal, journal_holds_changes(platform, journal)),
          std::pair(wal, wal_holds_changes(platform, wal))}) {
        if (holds_changes) {
            fail(operation, database_file,
                 "'" + file + "' still holds changes; is another program using the database?",
                 SQLITE_BUSY);
        }
    }
}

void remove_stale_companions(platform::Platform& platform, const std::string& database_file) {
    ensure_no_pending_changes(platform, database_file, "move database");
    remove_existing(platform, companion_files(database_file));
}

void remove_database_copy(platform::Platform& platform, const std::string& database_file) {
    remove_existing(platform, companion_files(database_file));
    platform.remove_file(database_file);
}

void verify_database(const std::string& database_file) {
    const std::string operation = "verify database";
    orm::with_database_errors(operation, database_file, [&] {
        SQLite::Database database(database_file, SQLite::OPEN_READWRITE,
                                  orm::BUSY_TIMEOUT_MILLISECONDS);
        SQLite::Statement check(database, "PRAGMA quick_check");
        const std::string verdict = check.executeStep() ? check.getColumn(0).getString() : "";
        if (verdict != "ok") {
            fail(operation, database_file, verdict.empty() ? "no verdict" : verdict,
                 SQLITE_CORRUPT);
        }
    });
}

}  // namespace sql_data
