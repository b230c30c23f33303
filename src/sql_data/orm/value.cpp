// Binding of Value to statement parameters; see value.h.
#include "sql_data/orm/value.h"

namespace sql_data::orm {

void bind_value(SQLite::Statement& statement, int index, const Value& value) {
    std::visit(
        [&](const auto& held) {
            using Held = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<Held, std::monostate>) {
                statement.bind(index);
            } else {
                statement.bind(index, held);
            }
        },
        value);
}

}  // namespace sql_data::orm
