// The version table alembic_version, which records the newest revision applied to a database
// in the form Alembic keeps it.
#pragma once

#include <SQLiteCpp/Database.h>

#include <optional>
#include <string>

namespace migrations {

// "SELECT version_num FROM alembic_version": its one row's value, none when the table is empty.
// Every reading of the revision comes here. Throws VersionTableMissing when the query fails for
// want of the table (or its column), SeveralRevisions naming the database file and the revisions
// when the table holds more than one row, and MigrationError naming the database file for any
// other database error (e.g. the file is not a database, or it stayed locked).
std::optional<std::string> current_revision(SQLite::Database& db);

// The revision recorded for the upgrade: none when the table is absent or empty; otherwise as
// current_revision, several rows refused.
std::optional<std::string> stored_revision(SQLite::Database& db);

// Records `revision` in place of `previous` (none: creates the table when absent and inserts
// the first row). Runs inside the caller's transaction so that it commits with the revision.
void stamp_revision(SQLite::Database& db, const std::optional<std::string>& previous,
                    const std::string& revision);

}  // namespace migrations
