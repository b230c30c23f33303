// Running a text of several SQL statements, one after the other, on an open database.
#pragma once

#include <SQLiteCpp/Database.h>

#include <filesystem>
#include <string_view>

namespace migrations {

// Runs every statement of `sql`, which begins at line `first_line` of `source`. Nothing here
// opens or ends a transaction; the caller owns it. Throws MigrationError naming `source`, the
// line of the failing statement and SQLite's message.
void run_sql_script(SQLite::Database& db, std::string_view sql, const std::filesystem::path& source,
                    int first_line);

}  // namespace migrations
