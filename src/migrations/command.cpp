// The upgrade command; see command.h.
#include "migrations/command.h"

#include <SQLiteCpp/Transaction.h>

#include "migrations/errors.h"
#include "migrations/expected_schema.h"
#include "migrations/script_directory.h"
#include "migrations/sql_script.h"
#include "migrations/unknown_columns.h"
#include "migrations/version_table.h"
#include "platform/native_path.h"

namespace migrations {
namespace {

// Tables are rebuilt by dropping and re-creating them. With foreign-key enforcement on, the
// drop of a referenced table would delete the referring rows through ON DELETE CASCADE, so
// enforcement is off for the upgrade and restored afterwards.
class ForeignKeysOff {
  public:
    explicit ForeignKeysOff(SQLite::Database& db)
        : db_(db), was_on_(db.execAndGet("PRAGMA foreign_keys").getInt() != 0) {
        if (was_on_) {
            db_.exec("PRAGMA foreign_keys = OFF");
        }
    }
    ~ForeignKeysOff() {
        if (was_on_) {
            try {
                db_.exec("PRAGMA foreign_keys = ON");
            } catch (const SQLite::Exception&) {
                // A destructor must not throw; enforcement then stays off on this connection.
            }
        }
    }
    ForeignKeysOff(const ForeignKeysOff&) = delete;
    ForeignKeysOff& operator=(const ForeignKeysOff&) = delete;

  private:
    SQLite::Database& db_;
    bool was_on_;
};

// `expected` holds the schema of the script's parent revision, which the script was written
// against; it is moved on to the script's own before the real database changes, so that a
// revision is never applied unchecked.
void apply(SQLite::Database& db, const Script& script, const std::optional<std::string>& previous,
           ExpectedSchema& expected) {
    try {
        SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
        const UnknownColumnsGuard unknown_columns(db, expected.database());
        expected.advance(script);
        run_sql_script(db, script.upgrade_sql, script.path, script.upgrade_first_line);
        unknown_columns.check(script.path);
        stamp_revision(db, previous, script.revision);
        transaction.commit();
    } catch (const SQLite::Exception& error) {
        throw MigrationError("migration script '" + platform::utf8_text(script.path) +
                             "': " + error.what());
    }
}

}  // namespace

std::vector<std::string> upgrade(const Config& config, const std::string& target) {
    if (config.attributes.engine == nullptr) {
        throw MigrationError("migration configuration '" + config.config_file_name() +
                             "': no database attached under \"engine\"");
    }
    SQLite::Database& db = *config.attributes.engine;
    const auto scripts = ScriptDirectory::from_config(config);
    auto current = stored_revision(db);
    const auto pending = scripts.upgrade_path(current, target);

    std::vector<std::string> applied;
    if (pending.empty()) {
        return applied;
    }
    try {
        ExpectedSchema expected(scripts, current);
        const ForeignKeysOff foreign_keys_off(db);
        for (const Script* script : pending) {
            apply(db, *script, current, expected);
            current = script->revision;
            applied.push_back(script->revision);
        }
    } catch (const SQLite::Exception& error) {
        throw MigrationError("database '" + db.getFilename() + "': " + error.what());
    }
    return applied;
}

}  // namespace migrations
