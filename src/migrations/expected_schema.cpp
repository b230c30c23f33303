// Replaying the revision scripts in memory; see expected_schema.h.
#include "migrations/expected_schema.h"

#include "migrations/sql_script.h"

namespace migrations {

ExpectedSchema::ExpectedSchema(const ScriptDirectory& scripts,
                               const std::optional<std::string>& revision)
    : scratch_(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE) {
    // The rebuilds copy tables into temporary ones, which SQLite would otherwise keep in a
    // file on disk; the scratch holds no rows worth a file.
    scratch_.exec("PRAGMA temp_store = MEMORY");
    if (!revision) {
        return;
    }
    for (const Script* script : scripts.upgrade_path(std::nullopt, *revision)) {
        advance(*script);
    }
}

void ExpectedSchema::advance(const Script& script) {
    run_sql_script(scratch_, script.upgrade_sql, script.path, script.upgrade_first_line);
}

}  // namespace migrations
