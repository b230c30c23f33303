// A table described as data: its columns with SQL type, NULL rule, key, indexes, UNIQUE
// constraint, reference and server default. The DDL and the creation order derive from it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace sql_data::orm {

enum class IndexKind { none, plain, unique };

enum class OnDelete { no_action, cascade };

struct Reference {
    std::string table;
    std::string column;
    OnDelete on_delete = OnDelete::no_action;

    bool operator==(const Reference&) const = default;
};

struct ColumnDeclaration {
    std::string name;
    std::string sql_type;  // as written in the DDL: "VARCHAR(10)", "INTEGER", "DATETIME", ...
    bool nullable = true;
    bool primary_key = false;
    IndexKind index = IndexKind::none;  // its own index ix_<table>_<column>
    bool unique = false;                // a UNIQUE table constraint
    std::optional<Reference> references;
    bool default_current_timestamp = false;

    bool operator==(const ColumnDeclaration&) const = default;
};

struct TableDeclaration {
    std::string name;
    std::vector<ColumnDeclaration> columns;  // in declared order

    bool operator==(const TableDeclaration&) const = default;
};

}  // namespace sql_data::orm
