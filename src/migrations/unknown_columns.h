// Keeps a revision from silently dropping columns it does not know of. A revision that rebuilds
// a table copies back only the columns it lists; when the database was stamped with the wrong
// revision, the table may hold others, which the rebuild would lose without a word.
#pragma once

#include <SQLiteCpp/Database.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace migrations {

class UnknownColumnsGuard {
  public:
    // Notes the columns of db's tables (schema main) that `expected`, a database holding the
    // schema the revision was written against, does not have. Runs inside the revision's
    // transaction, before its SQL.
    UnknownColumnsGuard(SQLite::Database& db, SQLite::Database& expected);

    // Runs after the revision's SQL, before its commit. Throws MigrationError naming `script`,
    // the table and the columns when a noted column is gone from a table that is still there;
    // the caller's transaction then rolls the revision back. A table dropped or renamed as a
    // whole takes its columns with it by the revision's intent and is not looked at.
    void check(const std::filesystem::path& script) const;

  private:
    SQLite::Database& db_;
    std::map<std::string, std::vector<std::string>> unknown_;  // table -> its unknown columns
};

}  // namespace migrations
