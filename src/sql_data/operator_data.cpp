// The operator-data test; see operator_data.h.
#include "sql_data/operator_data.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <exception>

#include "sql_data/read_only_database.h"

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

bool holds_operator_data(platform::Platform& platform, const std::string& database_file) {
    bool holds = true;
    try {
        read_without_changes(platform, database_file, [&](SQLite::Database& database) {
            holds = holds_operator_data(database);
        });
    } catch (const std::exception&) {
        return true;
    }
    return holds;
}

}  // namespace sql_data
