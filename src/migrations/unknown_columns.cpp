// Comparing a database's columns with the expected schema; see unknown_columns.h.
#include "migrations/unknown_columns.h"

#include <SQLiteCpp/Statement.h>

#include <set>

#include "migrations/errors.h"
#include "platform/native_path.h"
#include "platform/plain_text.h"

namespace migrations {
namespace {

// Every table of schema main with its columns, in their stored spelling and order. Temporary
// tables (the copies a rebuild works with) live in schema temp and are left out.
std::map<std::string, std::vector<std::string>> tables_of(SQLite::Database& db) {
    SQLite::Statement query(db,
                            "SELECT t.name, c.name FROM main.sqlite_master AS t, "
                            "pragma_table_info(t.name, 'main') AS c "
                            "WHERE t.type = 'table' ORDER BY t.name, c.cid");
    std::map<std::string, std::vector<std::string>> tables;
    while (query.executeStep()) {
        tables[query.getColumn(0).getString()].push_back(query.getColumn(1).getString());
    }
    return tables;
}

// The columns of `table` in schema main, folded to lower case as SQLite matches names; empty when
// there is no such table.
std::set<std::string> folded_columns_of(SQLite::Database& db, const std::string& table) {
    SQLite::Statement query(db, "SELECT name FROM pragma_table_info(?, 'main')");
    query.bind(1, table);
    std::set<std::string> columns;
    while (query.executeStep()) {
        columns.insert(platform::ascii_lowercase(query.getColumn(0).getString()));
    }
    return columns;
}

}  // namespace

UnknownColumnsGuard::UnknownColumnsGuard(SQLite::Database& db, SQLite::Database& expected)
    : db_(db) {
    for (const auto& [table, columns] : tables_of(db)) {
        const auto known = folded_columns_of(expected, table);
        for (const auto& column : columns) {
            if (!known.contains(platform::ascii_lowercase(column))) {
                unknown_[table].push_back(column);
            }
        }
    }
}

void UnknownColumnsGuard::check(const std::filesystem::path& script) const {
    std::string problems;
    for (const auto& [table, columns] : unknown_) {
        const auto remaining = folded_columns_of(db_, table);
        if (remaining.empty()) {
            continue;
        }
        std::vector<std::string> dropped;
        for (const auto& column : columns) {
            if (!remaining.contains(platform::ascii_lowercase(column))) {
                dropped.push_back(column);
            }
        }
        if (!dropped.empty()) {
            problems += "table '" + table +
                        "' has columns this revision would drop but does not know of: " +
                        platform::joined(dropped) + "; ";
        }
    }
    if (!problems.empty()) {
        throw MigrationError("migration script '" + platform::utf8_text(script) + "': " + problems +
                             "is the database stamped with the wrong revision?");
    }
}

}  // namespace migrations
