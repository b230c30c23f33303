// Independent reads and writes of a database file; see database_probe.h.
#include "database_probe.h"

#include <stdexcept>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace sql_data_test {

std::vector<Row> query(const std::string& database, const std::string& sql) {
    // Read-only, so a query never creates or changes the file; a missing file makes the open
    // throw.
    SQLite::Database connection(database, SQLite::OPEN_READONLY);
    SQLite::Statement statement(connection, sql);
    std::vector<Row> rows;
    while (statement.executeStep()) {
        Row row;
        for (int i = 0; i < statement.getColumnCount(); ++i) {
            const auto column = statement.getColumn(i);
            // Every non-NULL value is read as text, so integers compare as strings such as "1".
            row.push_back(column.isNull() ? "NULL" : column.getString());
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string scalar(const std::string& database, const std::string& sql) {
    const auto rows = query(database, sql);
    // Zero rows, several rows or several columns all throw.
    if (rows.size() != 1 || rows.front().size() != 1) {
        throw std::runtime_error("expected one value from: " + sql);
    }
    return rows.front().front();
}

void execute(const std::string& database, const std::string& sql) {
    // OPEN_CREATE lets tests make a new file, and exec accepts several statements separated by
    // semicolons.
    SQLite::Database connection(database, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    connection.exec(sql);
}

}  // namespace sql_data_test
