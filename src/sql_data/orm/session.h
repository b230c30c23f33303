// An object-layer session: reads and writes model records on an Engine's shared connection
// inside one transaction that stays open until commit(). Nothing is committed by itself;
// closing or destroying the session without commit() rolls its changes back. Each write
// (with the relation steps it sets off) is stored whole or not at all.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include "sql_data/orm/engine.h"
#include "sql_data/orm/errors.h"
#include "sql_data/orm/table.h"
#include "sql_data/orm/value.h"

namespace sql_data::orm {

namespace detail {
// SQL text built from the declaration's own names; every value is a bound parameter. A select
// reads the declared columns, then the rowid; an update returns the rowid of the row it changed.
std::string select_sql(const TableDeclaration& table, std::string_view condition, bool first_only);
std::string insert_sql(const std::string& table, const std::vector<std::string>& columns);
std::string update_sql(const std::string& table, const std::vector<std::string>& columns,
                       const std::vector<std::string>& stamped, const std::string& address);
std::string delete_sql(const std::string& table, const std::string& key);
// "<column> = ?"
std::string equals_parameter(const std::string& column);
void bind_all(SQLite::Statement& statement, const std::vector<Value>& values);

// Columns with the values a write gives them, in the order the table declares them.
struct ColumnValues {
    std::vector<std::string> columns;
    std::vector<Value> values;
};

// The record's fields that `take` keeps: take(field, value) is handed each field's value, may
// change it, and says whether the column takes part in the write.
template <class T, class Take>
ColumnValues column_values(const Table<T>& table, const T& record, Take&& take) {
    ColumnValues taken;
    for (const auto& field : table.fields()) {
        Value value = field.get(record);
        if (take(field, value)) {
            taken.columns.push_back(field.column.name);
            taken.values.push_back(std::move(value));
        }
    }
    return taken;
}
}  // namespace detail

// A record with the rowid SQLite stores its row under: the one address of a row whose key
// cannot find it (an empty or NULL key left by an older schema).
template <class T>
struct WithRowid {
    std::int64_t rowid;
    T record;
};

class Session {
  public:
    explicit Session(Engine& engine) : engine_(&engine) {}
    Session(Session&& other) noexcept = default;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    Session& operator=(Session&&) = delete;
    // Rolls back whatever was not committed.
    ~Session() = default;

    Engine& engine() const noexcept { return *engine_; }

    // Commits the open transaction, if any; the next operation begins a new one.
    void commit();
    // Drops every change since the last commit.
    void rollback();
    // Ends the session's transaction without committing; the session may be used again.
    void close() { rollback(); }

    // The first row the database returns (no ordering), every row, or the row with that
    // primary key. Records come with their related records loaded.
    template <class T>
    std::optional<T> first();
    // The same first row, with its rowid.
    template <class T>
    std::optional<WithRowid<T>> first_with_rowid();
    template <class T>
    std::vector<T> all();
    template <class T, class K>
    std::optional<T> get(const K& key);
    // The rows whose column equals value (column must be one of T's columns).
    template <class T, class K>
    std::vector<T> find_by(std::string_view column, const K& value);

    // Stores record: fields without a value take their object-layer default, or are left to
    // the column's own default. Afterwards record holds the row as stored (assigned key,
    // defaults). Related records are stored with it.
    template <class T>
    void insert(T& record);

    // Writes the columns in which changed differs from stored to the row whose key is stored's
    // (so the key itself may change), stamps update-stamp columns the change does not set, and
    // applies relation changes. Afterwards changed holds the row as stored. Throws
    // DatabaseError when the row is gone.
    template <class T>
    void update(const T& stored, T& changed);
    // As update(), but the row is the one stored under rowid, whatever its key holds.
    template <class T>
    void update_by_rowid(std::int64_t rowid, const T& stored, T& changed);

    // Deletes the row with record's key, with what its relations do on delete.
    template <class T>
    void remove(const T& record);

  private:
    SQLite::Database& connection();
    void begin();
    void write(const std::function<void()>& work);
    // The transaction may have ended underneath us (SQLite rolls back on some errors).
    void sync_transaction_state();

    template <class T>
    std::vector<WithRowid<T>> select(const std::string& condition,
                                     const std::vector<Value>& parameters, bool first_only);
    template <class T>
    std::vector<T> select_records(const std::string& condition,
                                  const std::vector<Value>& parameters, bool first_only);
    template <class T>
    void read_back(T& record, const std::string& condition, const Value& parameter);
    // update() and update_by_rowid(): the row is the one whose column `address` holds `value`.
    template <class T>
    void update_row(const std::string& address, const Value& value, const T& stored, T& changed);

    Engine* engine_;
    // Open from the first operation until commit() or rollback().
    std::unique_ptr<SQLite::Transaction> transaction_;
};

// Makes sessions on one Engine.
class SessionFactory {
  public:
    explicit SessionFactory(Engine& engine) : engine_(&engine) {}
    Session operator()() const { return Session(*engine_); }
    Engine& engine() const noexcept { return *engine_; }

  private:
    Engine* engine_;
};

template <class T>
std::vector<WithRowid<T>> Session::select(const std::string& condition,
                                          const std::vector<Value>& parameters, bool first_only) {
    const auto& table = T::table();
    const int field_count = static_cast<int>(table.fields().size());
    std::vector<WithRowid<T>> rows;
    with_database_errors("read " + table.name() + " in", engine_->path(), [&] {
        SQLite::Statement query(connection(),
                                detail::select_sql(table.declaration(), condition, first_only));
        detail::bind_all(query, parameters);
        while (query.executeStep()) {
            WithRowid<T> row{query.getColumn(field_count).getInt64(), T{}};
            for (int i = 0; i < field_count; ++i) {
                table.fields()[static_cast<std::size_t>(i)].read(query.getColumn(i), row.record);
            }
            rows.push_back(std::move(row));
        }
    });
    for (auto& row : rows) {
        for (const auto& relation : table.relations()) {
            if (relation.after_load) {
                relation.after_load(*this, row.record);
            }
        }
    }
    return rows;
}

template <class T>
std::vector<T> Session::select_records(const std::string& condition,
                                       const std::vector<Value>& parameters, bool first_only) {
    std::vector<T> records;
    for (auto& row : select<T>(condition, parameters, first_only)) {
        records.push_back(std::move(row.record));
    }
    return records;
}

template <class T>
void Session::read_back(T& record, const std::string& condition, const Value& parameter) {
    const auto& table = T::table();
    with_database_errors("read " + table.name() + " in", engine_->path(), [&] {
        SQLite::Statement query(connection(),
                                detail::select_sql(table.declaration(), condition, true));
        detail::bind_all(query, {parameter});
        if (query.executeStep()) {
            for (int i = 0; i < static_cast<int>(table.fields().size()); ++i) {
                table.fields()[static_cast<std::size_t>(i)].read(query.getColumn(i), record);
            }
        }
    });
}

template <class T>
std::optional<T> Session::first() {
    auto records = select_records<T>("", {}, true);
    return records.empty() ? std::nullopt : std::optional<T>(std::move(records.front()));
}

template <class T>
std::optional<WithRowid<T>> Session::first_with_rowid() {
    auto rows = select<T>("", {}, true);
    return rows.empty() ? std::nullopt : std::optional<WithRowid<T>>(std::move(rows.front()));
}

template <class T>
std::vector<T> Session::all() {
    return select_records<T>("", {}, false);
}

template <class T, class K>
std::optional<T> Session::get(const K& key) {
    const auto& primary_key = T::table().primary_key().column.name;
    auto records = select_records<T>(detail::equals_parameter(primary_key), {to_value(key)}, true);
    return records.empty() ? std::nullopt : std::optional<T>(std::move(records.front()));
}

template <class T, class K>
std::vector<T> Session::find_by(std::string_view column, const K& value) {
    const auto& name = T::table().field(column).column.name;
    return select_records<T>(detail::equals_parameter(name), {to_value(value)}, false);
}

template <class T>
void Session::insert(T& record) {
    const auto& table = T::table();
    write([&] {
        // Fields without a value take their object-layer default, or are left to the column's.
        const detail::ColumnValues given =
            detail::column_values(table, record, [&](const Field<T>& field, Value& value) {
                if (is_null(value) && field.object_default) {
                    field.set(record, *field.object_default);
                    value = *field.object_default;
                }
                return !is_null(value);
            });
        const auto rowid =
            with_database_errors("insert into " + table.name() + " in", engine_->path(), [&] {
                auto& database = connection();
                SQLite::Statement statement(database,
                                            detail::insert_sql(table.name(), given.columns));
                detail::bind_all(statement, given.values);
                statement.exec();
                return database.getLastInsertRowid();
            });
        read_back(record, "rowid = ?", Value{std::int64_t{rowid}});
        for (const auto& relation : table.relations()) {
            if (relation.after_insert) {
                relation.after_insert(*this, record);
            }
        }
    });
}

template <class T>
void Session::update(const T& stored, T& changed) {
    const auto& key = T::table().primary_key();
    update_row(key.column.name, key.get(stored), stored, changed);
}

template <class T>
void Session::update_by_rowid(std::int64_t rowid, const T& stored, T& changed) {
    update_row("rowid", Value{rowid}, stored, changed);
}

template <class T>
void Session::update_row(const std::string& address, const Value& value, const T& stored,
                         T& changed) {
    const auto& table = T::table();
    write([&] {
        detail::ColumnValues changes = detail::column_values(
            table, changed,
            [&](const Field<T>& field, const Value& now) { return now != field.get(stored); });
        std::vector<std::string>& columns = changes.columns;
        std::vector<Value>& values = changes.values;
        if (!columns.empty()) {
            std::vector<std::string> stamped;
            for (const auto& field : table.fields()) {
                if (field.update_stamp &&
                    std::find(columns.begin(), columns.end(), field.column.name) == columns.end()) {
                    stamped.push_back(field.column.name);
                }
            }
            values.push_back(value);
            // The returned rowid finds the row afterwards even when the change moved its key.
            const auto rowid =
                with_database_errors("update " + table.name() + " in", engine_->path(), [&] {
                    SQLite::Statement statement(
                        connection(), detail::update_sql(table.name(), columns, stamped, address));
                    detail::bind_all(statement, values);
                    return statement.executeStep()
                               ? std::optional<std::int64_t>(statement.getColumn(0).getInt64())
                               : std::nullopt;
                });
            if (!rowid) {
                throw DatabaseError("cannot update " + table.name() + " in '" + engine_->path() +
                                        "': the row is no longer in the table",
                                    -1, -1);
            }
            read_back(changed, "rowid = ?", Value{*rowid});
        }
        for (const auto& relation : table.relations()) {
            if (relation.after_update) {
                relation.after_update(*this, stored, changed);
            }
        }
    });
}

template <class T>
void Session::remove(const T& record) {
    const auto& table = T::table();
    write([&] {
        for (const auto& relation : table.relations()) {
            if (relation.before_delete) {
                relation.before_delete(*this, record);
            }
        }
        const auto& key = table.primary_key();
        with_database_errors("delete from " + table.name() + " in", engine_->path(), [&] {
            SQLite::Statement statement(connection(),
                                        detail::delete_sql(table.name(), key.column.name));
            detail::bind_all(statement, {key.get(record)});
            statement.exec();
        });
    });
}

}  // namespace sql_data::orm
