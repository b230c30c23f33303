// Reading a database without changing it; see read_only_database.h.
#include "sql_data/read_only_database.h"

#include <SQLiteCpp/Transaction.h>

#include <memory>

#include "sql_data/orm/engine.h"
#include "sql_data/orm/errors.h"

namespace sql_data {
namespace {

const std::string OPERATION = "read database";

void read_in_one_transaction(const std::string& database_file,
                             const std::function<void(SQLite::Database&)>& read) {
    const auto database = orm::with_database_errors(OPERATION, database_file, [&] {
        return std::make_unique<SQLite::Database>(database_file, SQLite::OPEN_READONLY,
                                                  orm::BUSY_TIMEOUT_MILLISECONDS);
    });
    // Deferred: the shared lock comes with the first read, and every read in the transaction
    // sees the same state of the database. Rolled back when read throws.
    auto transaction = orm::with_database_errors(OPERATION, database_file, [&] {
        return std::make_unique<SQLite::Transaction>(*database,
                                                     SQLite::TransactionBehavior::DEFERRED);
    });
    read(*database);
    orm::with_database_errors(OPERATION, database_file, [&] { transaction->commit(); });
}

// A connection that may write, opened and closed again, lets SQLite close the write-ahead log as
// its owner does: when no other connection uses the database, SQLite checkpoints the log (empty:
// nobody wrote to it) and deletes it with the shared-memory file, under its exclusive lock. It
// does not wait for locks, and leaves a log someone wrote to or a journal beside the file alone:
// those are someone else's now. Best effort; the empty files are harmless where they stay.
void let_sqlite_remove_empty_log(platform::Platform& platform, const std::string& database_file) {
    try {
        const std::string log = database_file + "-wal";
        if (!platform.exists(log) || platform.file_size(log) > 0 ||
            platform.exists(database_file + "-journal")) {
            return;
        }
        SQLite::Database database(database_file, SQLite::OPEN_READWRITE);
        database.exec("SELECT count(*) FROM sqlite_master");
    } catch (const std::exception&) {
        // Left as SQLite set them down.
    }
}

}  // namespace

void read_without_changes(platform::Platform& platform, const std::string& database_file,
                          const std::function<void(SQLite::Database&)>& read) {
    const bool log_before = platform.exists(database_file + "-wal");
    try {
        read_in_one_transaction(database_file, read);
    } catch (...) {
        if (!log_before) {
            let_sqlite_remove_empty_log(platform, database_file);
        }
        throw;
    }
    if (!log_before) {
        let_sqlite_remove_empty_log(platform, database_file);
    }
}

}  // namespace sql_data
