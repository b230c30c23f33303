// The schema a revision was written against: a scratch in-memory database that replays the
// revision scripts from the first one alongside the upgrade, so that before a revision runs it
// holds the schema of the revision's parent. Whatever the real database holds beyond that, no
// revision of this history has created.
#pragma once

#include <SQLiteCpp/Database.h>

#include <optional>
#include <string>

#include "migrations/script.h"
#include "migrations/script_directory.h"

namespace migrations {

class ExpectedSchema {
  public:
    // Replays every script up to and including `revision` (none: the schema stays empty).
    // Throws MigrationError naming the script whose statement fails.
    ExpectedSchema(const ScriptDirectory& scripts, const std::optional<std::string>& revision);

    // Replays `script`, the revision that follows the one replayed last.
    void advance(const Script& script);

    SQLite::Database& database() { return scratch_; }

  private:
    SQLite::Database scratch_;
};

}  // namespace migrations
