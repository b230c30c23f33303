// The shared connection of a database file; see engine.h.
#include "sql_data/orm/engine.h"

#include "sql_data/orm/errors.h"

namespace sql_data::orm {

Engine::Engine(std::string path) : path_(std::move(path)) {}

SQLite::Database& Engine::connection() {
    if (!connection_) {
        connection_ = with_database_errors("open database", path_, [&] {
            auto database = std::make_unique<SQLite::Database>(
                path_, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_FULLMUTEX,
                BUSY_TIMEOUT_MILLISECONDS);
            // SQLite reads the file header only on the first statement; read the schema now
            // so that a file that is not a database fails here, before anyone writes to it.
            database->exec("SELECT count(*) FROM sqlite_master");
            return database;
        });
    }
    return *connection_;
}

bool Engine::is_open() const {
    return connection_ != nullptr;
}

}  // namespace sql_data::orm
