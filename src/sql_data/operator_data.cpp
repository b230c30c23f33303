// The operator-data test; see operator_data.h.
#include "sql_data/operator_data.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include "sql_data/orm/engine.h"

namespace sql_data {
namespace {

// Rows an installer never writes: members and tests come only from the operator, and the only
// account an installer run makes is "admin".
constexpr const char* OPERATOR_ROWS[][2] = {
    {"members", "SELECT EXISTS (SELECT 1 FROM members)"},
    {"tests_primary", "SELECT EXISTS (SELECT 1 FROM tests_primary)"},
    {"users", "SELECT EXISTS (SELECT 1 FROM users WHERE username IS NOT 'admin')"},
};

}  // namespace

bool holds_operator_data(SQLite::Database& database) {
    for (const auto& [table, query] : OPERATOR_ROWS) {
        if (database.tableExists(table) && database.execAndGet(query).getInt() != 0) {
            return true;
        }
    }
    return false;
}

bool holds_operator_data(const std::string& database_file) {
    try {
        SQLite::Database database(database_file, SQLite::OPEN_READONLY,
                                  sql_data::orm::BUSY_TIMEOUT_MILLISECONDS);
        SQLite::Transaction read(database, SQLite::TransactionBehavior::DEFERRED);
        return holds_operator_data(database);
    } catch (const SQLite::Exception&) {
        return true;
    }
}

}  // namespace sql_data
