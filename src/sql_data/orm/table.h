// A model's table, declared once: each column tied to the struct field that holds it, plus the
// object-layer rules SQL does not carry (defaults applied on insert, update stamps, relations).
// A model exposes it as `static const orm::Table<Model>& table()`.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sql_data/orm/declaration.h"
#include "sql_data/orm/value.h"

namespace sql_data::orm {

class Session;

// One column and the struct field behind it, reached through type-erased accessors.
template <class T>
struct Field {
    ColumnDeclaration column;
    std::function<Value(const T&)> get;
    std::function<void(T&, const Value&)> set;
    std::function<void(const SQLite::Column&, T&)> read;
    // Put into an insert when the record holds no value (not part of the table definition).
    std::optional<Value> object_default;
    // Set to CURRENT_TIMESTAMP by every update that does not set the column itself.
    bool update_stamp = false;
};

// Chained description of a column: column("id", &Member::id, "VARCHAR(10)").not_null()...
template <class T, class V>
class ColumnBuilder {
  public:
    ColumnBuilder(std::string name, V T::*member, std::string sql_type) : member_(member) {
        field_.column.name = std::move(name);
        field_.column.sql_type = std::move(sql_type);
    }

    ColumnBuilder&& not_null() && {
        field_.column.nullable = false;
        return std::move(*this);
    }
    // A primary key is always NOT NULL.
    ColumnBuilder&& primary_key() && {
        field_.column.primary_key = true;
        field_.column.nullable = false;
        return std::move(*this);
    }
    ColumnBuilder&& index() && {
        field_.column.index = IndexKind::plain;
        return std::move(*this);
    }
    ColumnBuilder&& unique_index() && {
        field_.column.index = IndexKind::unique;
        return std::move(*this);
    }
    ColumnBuilder&& unique() && {
        field_.column.unique = true;
        return std::move(*this);
    }
    ColumnBuilder&& references(std::string table, std::string column,
                               OnDelete on_delete = OnDelete::no_action) && {
        field_.column.references = Reference{std::move(table), std::move(column), on_delete};
        return std::move(*this);
    }
    ColumnBuilder&& default_current_timestamp() && {
        field_.column.default_current_timestamp = true;
        return std::move(*this);
    }
    ColumnBuilder&& object_default(V value) && {
        field_.object_default = FieldCodec<V>::to_value(value);
        return std::move(*this);
    }
    ColumnBuilder&& update_stamp() && {
        field_.update_stamp = true;
        return std::move(*this);
    }

    operator Field<T>() && {
        const auto member = member_;
        field_.get = [member](const T& record) { return FieldCodec<V>::to_value(record.*member); };
        field_.set = [member](T& record, const Value& value) {
            record.*member = FieldCodec<V>::from_value(value);
        };
        field_.read = [member](const SQLite::Column& column, T& record) {
            record.*member = FieldCodec<V>::from_column(column);
        };
        return std::move(field_);
    }

  private:
    V T::*member_;
    Field<T> field_;
};

template <class T, class V>
ColumnBuilder<T, V> column(std::string name, V T::*member, std::string sql_type) {
    return ColumnBuilder<T, V>(std::move(name), member, std::move(sql_type));
}

// What a relation does when its owner is written or read through a session. Each step may be
// empty. The steps run inside the owner's write, so they succeed or fail with it.
template <class T>
struct Relation {
    std::function<void(Session&, T&)> after_insert;
    std::function<void(Session&, const T& stored, T& changed)> after_update;
    std::function<void(Session&, const T&)> before_delete;
    std::function<void(Session&, T&)> after_load;
};

// Checks that the declaration has exactly one primary-key column; throws std::logic_error.
void check_declaration(const TableDeclaration& table);

template <class T>
class Table {
  public:
    Table(std::string name, std::vector<Field<T>> fields, std::vector<Relation<T>> relations = {})
        : fields_(std::move(fields)), relations_(std::move(relations)) {
        declaration_.name = std::move(name);
        for (std::size_t i = 0; i < fields_.size(); ++i) {
            declaration_.columns.push_back(fields_[i].column);
            if (fields_[i].column.primary_key) {
                primary_key_ = i;
            }
        }
        check_declaration(declaration_);
    }

    const TableDeclaration& declaration() const noexcept { return declaration_; }
    const std::string& name() const noexcept { return declaration_.name; }
    const std::vector<Field<T>>& fields() const noexcept { return fields_; }
    const std::vector<Relation<T>>& relations() const noexcept { return relations_; }
    const Field<T>& primary_key() const { return fields_[primary_key_]; }

    const Field<T>& field(std::string_view column) const {
        for (const auto& field : fields_) {
            if (field.column.name == column) {
                return field;
            }
        }
        throw std::logic_error("table " + name() + " has no column " + std::string(column));
    }

    // True when every column holds the same value (relations are not compared).
    bool same_columns(const T& a, const T& b) const {
        for (const auto& field : fields_) {
            if (field.get(a) != field.get(b)) {
                return false;
            }
        }
        return true;
    }

  private:
    TableDeclaration declaration_;
    std::vector<Field<T>> fields_;
    std::vector<Relation<T>> relations_;
    std::size_t primary_key_ = 0;
};

}  // namespace sql_data::orm
