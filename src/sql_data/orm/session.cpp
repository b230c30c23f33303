// Session transactions and the SQL text of its statements; see session.h.
#include "sql_data/orm/session.h"

#include <sqlite3.h>

#include "platform/plain_text.h"
#include "sql_data/orm/all_or_nothing.h"

namespace sql_data::orm {
namespace detail {
namespace {

// Double quotes make SQLite read the name as an identifier even when it is a keyword.
std::string quoted(const std::string& name) {
    return "\"" + name + "\"";
}

}  // namespace

std::string equals_parameter(const std::string& column) {
    return quoted(column) + " = ?";
}

// The rowid comes last, so its column index equals the number of declared columns; Session::select
// reads it as getColumn(field_count). The condition is spliced as text and carries its own ?
// placeholders.
std::string select_sql(const TableDeclaration& table, std::string_view condition, bool first_only) {
    std::vector<std::string> columns;
    for (const auto& column : table.columns) {
        columns.push_back(quoted(column.name));
    }
    columns.emplace_back("rowid");
    std::string sql = "SELECT " + platform::joined(columns) + " FROM " + quoted(table.name);
    if (!condition.empty()) {
        sql.append(" WHERE ").append(condition);
    }
    if (first_only) {
        sql += " LIMIT 1";
    }
    return sql;
}

// With no columns, "() VALUES ()" would not be valid SQL. This happens when every field of the
// record is null and has no object default.
std::string insert_sql(const std::string& table, const std::vector<std::string>& columns) {
    if (columns.empty()) {
        return "INSERT INTO " + quoted(table) + " DEFAULT VALUES";
    }
    std::vector<std::string> names;
    std::vector<std::string> parameters;
    for (const auto& column : columns) {
        names.push_back(quoted(column));
        parameters.push_back("?");
    }
    return "INSERT INTO " + quoted(table) + " (" + platform::joined(names) + ") VALUES (" +
           platform::joined(parameters) + ")";
}

// Placeholders run through columns first, then the address last; update_row appends the address
// value after the changed values to match. Stamped columns take no parameter. A WHERE that matches
// nothing returns no row.
std::string update_sql(const std::string& table, const std::vector<std::string>& columns,
                       const std::vector<std::string>& stamped, const std::string& address) {
    std::vector<std::string> assignments;
    for (const auto& column : columns) {
        assignments.push_back(equals_parameter(column));
    }
    for (const auto& column : stamped) {
        assignments.push_back(quoted(column) + " = CURRENT_TIMESTAMP");
    }
    return "UPDATE " + quoted(table) + " SET " + platform::joined(assignments) + " WHERE " +
           equals_parameter(address) + " RETURNING rowid";
}

std::string delete_sql(const std::string& table, const std::string& key) {
    return "DELETE FROM " + quoted(table) + " WHERE " + equals_parameter(key);
}

// SQLite parameters are numbered from 1, so values[0] binds to the first ?.
void bind_all(SQLite::Statement& statement, const std::vector<Value>& values) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        bind_value(statement, static_cast<int>(i + 1), values[i]);
    }
}

}  // namespace detail

// Every read or write goes through here, so the first one opens the session's transaction.
SQLite::Database& Session::connection() {
    begin();
    return engine_->connection();
}

void Session::begin() {
    if (transaction_) {
        return;
    }
    auto& database = engine_->connection();
    // The connection is shared: a transaction left open by someone else would make this
    // session's commit also commit their changes.
    if (sqlite3_get_autocommit(database.getHandle()) == 0) {
        throw DatabaseError("cannot begin a session on '" + engine_->path() +
                                "': another transaction is open on the shared connection",
                            -1, -1);
    }
    // The Transaction object issues BEGIN; holding it means that destroying it without commit
    // rolls the work back.
    transaction_ = with_database_errors("begin a transaction on", engine_->path(), [&] {
        return std::make_unique<SQLite::Transaction>(database);
    });
}

void Session::commit() {
    if (!transaction_) {
        return;
    }
    try {
        with_database_errors("commit to", engine_->path(), [&] { transaction_->commit(); });
    } catch (...) {
        sync_transaction_state();
        throw;
    }
    transaction_.reset();
}

void Session::rollback() {
    // Destroying the uncommitted Transaction rolls back; without one this does nothing.
    transaction_.reset();
}

void Session::write(const std::function<void()>& work) {
    // Called before all_or_nothing so that the session transaction is open around the write; a
    // failed write then undoes only its own steps, and earlier writes stay pending.
    auto& database = connection();
    try {
        with_database_errors("write to", engine_->path(), [&] { all_or_nothing(database, work); });
    } catch (...) {
        sync_transaction_state();
        throw;
    }
}

void Session::sync_transaction_state() {
    // The transaction's own rollback then finds nothing to undo, and says so harmlessly.
    if (sqlite3_get_autocommit(engine_->connection().getHandle()) != 0) {
        transaction_.reset();
    }
}

}  // namespace sql_data::orm
