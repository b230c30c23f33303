// Consistency check of a model's table declaration; see table.h.
#include <stdexcept>

#include "sql_data/orm/table.h"

namespace sql_data::orm {

void check_declaration(const TableDeclaration& table) {
    int primary_keys = 0;
    for (const auto& column : table.columns) {
        primary_keys += column.primary_key ? 1 : 0;
    }
    if (primary_keys != 1) {
        throw std::logic_error("table " + table.name +
                               " must declare exactly one primary-key column");
    }
}

}  // namespace sql_data::orm
