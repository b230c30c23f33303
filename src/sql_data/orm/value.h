// The values that travel between model fields and SQL statements, and the conversions between
// a field's C++ type (text, integer, real, boolean, each possibly optional) and those values.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>

namespace sql_data::orm {

// NULL, INTEGER (booleans as 0 and 1), REAL or TEXT.
using Value = std::variant<std::monostate, std::int64_t, double, std::string>;

inline bool is_null(const Value& value) {
    return std::holds_alternative<std::monostate>(value);
}

// Binds value to the 1-based parameter index of statement.
void bind_value(SQLite::Statement& statement, int index, const Value& value);

// The value held as a V; a value of another kind in a field of type V is a fault in the code,
// told by `refusal`.
template <class V>
V held_as(const Value& value, const char* refusal) {
    if (const auto* held = std::get_if<V>(&value)) {
        return *held;
    }
    throw std::logic_error(refusal);
}

// Converts between one field type and Value. Reading a NULL into a field that cannot hold
// NULL gives the type's empty value, as SQLite's own column accessors do.
template <class V>
struct FieldCodec;

template <>
struct FieldCodec<std::string> {
    static Value to_value(const std::string& field) { return field; }
    static std::string from_column(const SQLite::Column& column) { return column.getString(); }
    static std::string from_value(const Value& value) {
        return held_as<std::string>(value, "a text field was given a value that is not text");
    }
};

template <>
struct FieldCodec<std::int64_t> {
    static Value to_value(std::int64_t field) { return field; }
    static std::int64_t from_column(const SQLite::Column& column) { return column.getInt64(); }
    static std::int64_t from_value(const Value& value) {
        return held_as<std::int64_t>(value,
                                     "an integer field was given a value that is not an integer");
    }
};

template <>
struct FieldCodec<double> {
    static Value to_value(double field) { return field; }
    static double from_column(const SQLite::Column& column) { return column.getDouble(); }
    static double from_value(const Value& value) {
        if (const auto* real = std::get_if<double>(&value)) {
            return *real;
        }
        if (const auto* number = std::get_if<std::int64_t>(&value)) {
            return static_cast<double>(*number);
        }
        throw std::logic_error("a real field was given a value that is not a number");
    }
};

template <>
struct FieldCodec<bool> {
    static Value to_value(bool field) { return std::int64_t{field ? 1 : 0}; }
    static bool from_column(const SQLite::Column& column) { return column.getInt64() != 0; }
    static bool from_value(const Value& value) {
        return FieldCodec<std::int64_t>::from_value(value) != 0;
    }
};

template <class V>
struct FieldCodec<std::optional<V>> {
    static Value to_value(const std::optional<V>& field) {
        return field ? FieldCodec<V>::to_value(*field) : Value{};
    }
    static std::optional<V> from_column(const SQLite::Column& column) {
        if (column.isNull()) {
            return std::nullopt;
        }
        return FieldCodec<V>::from_column(column);
    }
    static std::optional<V> from_value(const Value& value) {
        if (is_null(value)) {
            return std::nullopt;
        }
        return FieldCodec<V>::from_value(value);
    }
};

// The Value of a key or filter given as a plain C++ value: text, integer, real, boolean, an
// optional of one of them, or a Value.
template <class K>
Value to_value(const K& key) {
    if constexpr (std::is_same_v<K, Value>) {
        return key;
    } else if constexpr (std::is_convertible_v<const K&, std::string_view>) {
        return std::string(std::string_view(key));
    } else if constexpr (std::is_same_v<K, bool>) {
        return FieldCodec<bool>::to_value(key);
    } else if constexpr (std::is_integral_v<K>) {
        return static_cast<std::int64_t>(key);
    } else if constexpr (std::is_floating_point_v<K>) {
        return static_cast<double>(key);
    } else {
        return FieldCodec<K>::to_value(key);
    }
}

}  // namespace sql_data::orm
