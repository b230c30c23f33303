// One step of several statements that is kept whole or undone whole, inside a transaction or
// outside one; steps nest.
#pragma once

#include <functional>

#include <SQLiteCpp/Database.h>

namespace sql_data::orm {

// Runs work inside a savepoint: released when work returns, rolled back and released when it
// throws (the exception then propagates). Throws SQLite::Exception when the savepoint cannot be
// taken or released.
void all_or_nothing(SQLite::Database& connection, const std::function<void()>& work);

}  // namespace sql_data::orm
