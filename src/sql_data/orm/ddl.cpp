// DDL text of a declared table; see ddl.h.
#include "sql_data/orm/ddl.h"

namespace sql_data::orm {
namespace {

std::string column_item(const ColumnDeclaration& column) {
    // For a non-nullable VARCHAR(4) column named pin this gives "pin VARCHAR(4) NOT NULL". Keys
    // and references are added as separate table items, not here.
    std::string item = column.name + " " + column.sql_type;
    if (!column.nullable) {
        item += " NOT NULL";
    }
    if (column.default_current_timestamp) {
        item += " DEFAULT (CURRENT_TIMESTAMP)";
    }
    return item;
}

// Writes "FOREIGN KEY(col) REFERENCES t (c)", with no space before the first parenthesis.
// no_action adds nothing.
std::string foreign_key_item(const ColumnDeclaration& column, const Reference& reference) {
    std::string item = "FOREIGN KEY(" + column.name + ") REFERENCES " + reference.table + " (" +
                       reference.column + ")";
    if (reference.on_delete == OnDelete::cascade) {
        item += " ON DELETE CASCADE";
    }
    return item;
}

}  // namespace

std::string create_table_sql(const TableDeclaration& table) {
    std::vector<std::string> items;
    // Four passes in a row: every column item first, then the PRIMARY KEY items, then UNIQUE, then
    // FOREIGN KEY, each in column order.
    for (const auto& column : table.columns) {
        items.push_back(column_item(column));
    }
    for (const auto& column : table.columns) {
        if (column.primary_key) {
            items.push_back("PRIMARY KEY (" + column.name + ")");
        }
    }
    for (const auto& column : table.columns) {
        if (column.unique) {
            items.push_back("UNIQUE (" + column.name + ")");
        }
    }
    for (const auto& column : table.columns) {
        if (column.references) {
            items.push_back(foreign_key_item(column, *column.references));
        }
    }

    std::string sql = "CREATE TABLE " + table.name + " (\n\t";
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The first item follows "(\n\t" directly and each later one is preceded by ", \n\t". For
        // id INTEGER as nullable key and name VARCHAR(100) not null, the result is "CREATE TABLE t
        // (\n\tid INTEGER, \n\tname VARCHAR(100) NOT NULL, \n\tPRIMARY KEY (id)\n)".
        sql += (i == 0 ? "" : ", \n\t") + items[i];
    }
    return sql + "\n)";
}

std::vector<std::string> create_index_sql(const TableDeclaration& table) {
    std::vector<std::string> statements;
    for (const auto& column : table.columns) {
        // Columns without an index are skipped, so a table with no indexed column returns an empty
        // vector.
        if (column.index == IndexKind::none) {
            continue;
        }
        const std::string kind = column.index == IndexKind::unique ? "UNIQUE INDEX" : "INDEX";
        // For example, users.username gives "CREATE UNIQUE INDEX ix_users_username ON users
        // (username)".
        statements.push_back("CREATE " + kind + " ix_" + table.name + "_" + column.name + " ON " +
                             table.name + " (" + column.name + ")");
    }
    return statements;
}

}  // namespace sql_data::orm
