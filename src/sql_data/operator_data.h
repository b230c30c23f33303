// Whether a product database holds anything of the operator's, as opposed to the empty database
// an installer run creates: no members, no tests, and no account beyond the seeded "admin".
#pragma once

#include <string>

#include <SQLiteCpp/Database.h>

#include "platform/platform.h"

namespace sql_data {

// False only when SQLite reads the file and finds none of the operator's rows in it; a file that
// cannot be read (locked, damaged, not a database) counts as holding data, since nothing that
// might be the operator's may be ranked below an empty database. Reads without changing the
// file (read_without_changes).
bool holds_operator_data(platform::Platform& platform, const std::string& database_file);

// The same on an open connection, within whatever transaction it has; SQLite's errors are
// thrown.
bool holds_operator_data(SQLite::Database& database);

}  // namespace sql_data
