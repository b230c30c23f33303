// The model registry: the declared tables in registration order, and the creation of those a
// database lacks. Existing tables are never changed; that is the migrations' work.
#pragma once

#include <string_view>
#include <vector>

#include "sql_data/orm/declaration.h"
#include "sql_data/orm/engine.h"

namespace sql_data::orm {

class Registry {
  public:
    // Adds a table. Registering the same declaration again changes nothing; a different
    // declaration under a name already taken throws std::logic_error.
    void add(const TableDeclaration& table);

    bool contains(std::string_view name) const;

    // In registration order.
    const std::vector<TableDeclaration>& tables() const noexcept { return tables_; }

    // Referenced tables before the tables that refer to them, otherwise registration order.
    std::vector<TableDeclaration> creation_order() const;

    // Creates each registered table the database lacks, with its indexes, in creation order.
    // Each table and its indexes are created together or not at all; tables created before an
    // error remain. Errors propagate as DatabaseError.
    void create_missing_tables(Engine& engine) const;

  private:
    std::vector<TableDeclaration> tables_;
};

// Registers the table of a model (a struct with `static const orm::Table<T>& table()`).
template <class Model>
void register_model(Registry& registry) {
    registry.add(Model::table().declaration());
}

// Whether the database holds a table of that name (the name is bound, never spliced into SQL).
bool table_exists(Engine& engine, std::string_view name);

}  // namespace sql_data::orm
