// Savepoint steps; see all_or_nothing.h.
#include "sql_data/orm/all_or_nothing.h"

#include <optional>
#include <string>

#include <SQLiteCpp/Savepoint.h>

namespace sql_data::orm {
namespace {

// Every step uses the same name: SQLite finds the innermost savepoint of a name, so nested
// steps each end their own.
constexpr const char* SAVEPOINT_NAME = "all_or_nothing";

}  // namespace

void all_or_nothing(SQLite::Database& connection, const std::function<void()>& work) {
    std::optional<SQLite::Savepoint> savepoint(std::in_place, connection, SAVEPOINT_NAME);
    try {
        work();
        savepoint->release();
    } catch (...) {
        savepoint.reset();
        // SQLiteCpp 3.2 rolls a savepoint back on destruction but leaves it on the stack: an
        // enclosing step would then roll back only to this one, and outside a transaction the
        // connection would stay inside one. Releasing it ends it as a later SQLiteCpp does.
        connection.tryExec(std::string("RELEASE ") + SAVEPOINT_NAME);
        throw;
    }
}

}  // namespace sql_data::orm
