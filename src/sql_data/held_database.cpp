// Settling a database and holding its exclusive lock; see held_database.h.
#include "sql_data/held_database.h"

#include <sqlite3.h>

#include "sql_data/database_file.h"
#include "sql_data/in_use_wait.h"
#include "sql_data/operator_data.h"
#include "sql_data/orm/engine.h"
#include "sql_data/orm/errors.h"

namespace sql_data {
namespace {

// A program that commits between the settle and the lock leaves frames in the WAL that the
// file lacks; the settle is then done again, a few times, before the holder gives up.
constexpr int SETTLE_ATTEMPTS = 3;

// Exclusive from the start: in rollback-journal mode no other connection may read or write; in
// WAL mode no other connection may write. A file this process may only read (SQLite then opens
// it read-only) takes no exclusive lock; a read transaction's shared lock still keeps every
// other connection from committing in rollback-journal mode.
std::unique_ptr<SQLite::Transaction> take_lock(SQLite::Database& connection) {
    if (sqlite3_db_readonly(connection.getHandle(), "main") != 1) {
        return std::make_unique<SQLite::Transaction>(connection,
                                                     SQLite::TransactionBehavior::EXCLUSIVE);
    }
    auto lock =
        std::make_unique<SQLite::Transaction>(connection, SQLite::TransactionBehavior::DEFERRED);
    connection.exec("SELECT count(*) FROM sqlite_master");
    return lock;
}

}  // namespace

HeldDatabase::HeldDatabase(platform::Platform& platform, const std::string& database_file)
    : platform_(platform), file_(database_file) {
    const std::string operation = "settle database";
    for (int attempt = 1;; ++attempt) {
        try {
            // Read-write without create, as settle_database opens it.
            connection_ = open_waiting_while_in_use(platform, database_file, SQLite::OPEN_READWRITE,
                                                    operation);
            settle_open_database(*connection_, database_file);
            lock_ = take_lock(*connection_);
        } catch (const SQLite::Exception& error) {
            release();
            if (orm::primary_code(error) == SQLITE_NOTADB) {
                opened_ = platform.open_sharing_writes(database_file);
                return;
            }
            orm::throw_database_error(operation, database_file, error);
        } catch (...) {
            release();
            throw;
        }
        try {
            ensure_no_pending_changes(platform, database_file, operation);
            opened_ = platform.open_sharing_writes(database_file);
            return;
        } catch (const orm::DatabaseError&) {
            release();
            if (attempt == SETTLE_ATTEMPTS) {
                throw;
            }
        }
    }
}

bool HeldDatabase::has_table(const std::string& table) {
    if (!connection_) {
        throw orm::DatabaseError("cannot open database '" + file_ + "': file is not a database",
                                 SQLITE_NOTADB, SQLITE_NOTADB);
    }
    return orm::with_database_errors("read database", file_,
                                     [&] { return connection_->tableExists(table); });
}

bool HeldDatabase::holds_operator_data() {
    if (!connection_) {
        return true;
    }
    try {
        return sql_data::holds_operator_data(*connection_);
    } catch (const SQLite::Exception&) {
        return true;
    }
}

HeldDatabase::~HeldDatabase() {
    release();
}

void HeldDatabase::copy_to_new_file(const std::string& to) {
    opened_->copy_to_new_file(to);
}

std::uint64_t HeldDatabase::size() {
    return platform_.file_size(file_);
}

void HeldDatabase::read_all(const std::function<void(std::string_view)>& consume) {
    opened_->read_all(consume);
}

void HeldDatabase::release() noexcept {
    // The transaction changed nothing: ending it without a commit only lets go of the lock.
    // The copies' handle closes last, once there is no lock left for its closing to drop.
    lock_.reset();
    connection_.reset();
    opened_.reset();
}

}  // namespace sql_data
