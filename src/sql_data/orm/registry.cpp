// Model registry and create-missing-tables; see registry.h.
#include "sql_data/orm/registry.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include <SQLiteCpp/Statement.h>

#include "sql_data/orm/all_or_nothing.h"
#include "sql_data/orm/ddl.h"
#include "sql_data/orm/errors.h"

namespace sql_data::orm {
namespace {

// A table is ready once every registered table it refers to has been placed before it.
bool ready(const TableDeclaration& table, const std::vector<TableDeclaration>& registered,
           const std::vector<bool>& placed) {
    // Self-references are skipped, or a table referring to itself could never become ready; a
    // reference to a table that is not registered never holds a table back, since only registered,
    // unplaced tables return false.
    for (const auto& column : table.columns) {
        if (!column.references || column.references->table == table.name) {
            continue;
        }
        for (std::size_t i = 0; i < registered.size(); ++i) {
            if (registered[i].name == column.references->table && !placed[i]) {
                return false;
            }
        }
    }
    return true;
}

// Creates a table and then each of its indexes on one connection.
void create_table(SQLite::Database& connection, const std::string& path,
                  const TableDeclaration& table) {
    // A savepoint works both inside and outside a transaction, so this also serves a connection
    // on which a session has begun one.
    with_database_errors("create table " + table.name + " in", path, [&] {
        // If an index statement fails, the table creation is undone as well, so the next
        // create_missing_tables run finds the table missing and tries again.
        all_or_nothing(connection, [&] {
            connection.exec(create_table_sql(table));
            for (const auto& statement : create_index_sql(table)) {
                connection.exec(statement);
            }
        });
    });
}

}  // namespace

// Names are matched by linear search; a new name is appended, which keeps registration order for
// tables() and creation_order().
void Registry::add(const TableDeclaration& table) {
    const auto existing = std::find_if(tables_.begin(), tables_.end(),
                                       [&](const auto& known) { return known.name == table.name; });
    if (existing == tables_.end()) {
        tables_.push_back(table);
    } else if (!(*existing == table)) {
        throw std::logic_error("table " + table.name +
                               " is already registered with another definition");
    }
}

bool Registry::contains(std::string_view name) const {
    return std::any_of(tables_.begin(), tables_.end(),
                       [&](const auto& table) { return table.name == name; });
}

// Each pass places the lowest-indexed unplaced ready table, one per pass, so the loop ends after
// tables_.size() passes. Example: registered [orders → customers, customers]: orders is not ready,
// customers is placed; next pass orders is ready, giving [customers, orders].
std::vector<TableDeclaration> Registry::creation_order() const {
    std::vector<TableDeclaration> order;
    std::vector<bool> placed(tables_.size(), false);
    while (order.size() < tables_.size()) {
        std::size_t next = 0;
        while (next < tables_.size() && (placed[next] || !ready(tables_[next], tables_, placed))) {
            ++next;
        }
        // Example: A refers to B and B to A, so neither is ready; the first unplaced one (A) is
        // taken, after which B is ready.
        if (next == tables_.size()) {
            // References that form a cycle: the rest keeps registration order.
            next = static_cast<std::size_t>(std::find(placed.begin(), placed.end(), false) -
                                            placed.begin());
        }
        placed[next] = true;
        order.push_back(tables_[next]);
    }
    return order;
}

// Each table is created in its own step, so an error stops the loop but leaves earlier tables in
// place.
void Registry::create_missing_tables(Engine& engine) const {
    for (const auto& table : creation_order()) {
        if (!table_exists(engine, table.name)) {
            create_table(engine.connection(), engine.path(), table);
        }
    }
}

// Only rows of type 'table' count, so a view or index with that name gives false; executeStep() is
// true exactly when a matching row exists.
bool table_exists(Engine& engine, std::string_view name) {
    auto& connection = engine.connection();
    return with_database_errors("look up table " + std::string(name) + " in", engine.path(), [&] {
        SQLite::Statement query(connection,
                                "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
        query.bind(1, std::string(name));
        return query.executeStep();
    });
}

}  // namespace sql_data::orm
