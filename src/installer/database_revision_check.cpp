// The check before anything is touched: a database at a revision this installer does not know
// (a newer installer upgraded it already) or recording several revisions is found before the
// product is stopped, its files are replaced and an older installation's folder is removed, and
// the run ends there with the database as it was.
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "installer/application_installer.h"
#include "migrations/errors.h"
#include "migrations/script_directory.h"
#include "migrations/version_table.h"
#include "sql_data/read_only_database.h"
#include "sql_data/variants.h"

namespace installer {
namespace {

std::vector<std::string> refusal_notice(std::vector<std::string> lines) {
    lines.insert(lines.end(),
                 {
                     "",
                     "NOTHING WAS CHANGED:",
                     "• No program was stopped and no file was replaced",
                     "• The database was left as it is",
                     "",
                     "WHAT YOU NEED TO DO:",
                     "1. Get the newest installer of " + std::string(sql_data::APP_NAME),
                     "2. Run it instead of this one",
                     "",
                     "Need help? Contact support and include this message.",
                 });
    return lines;
}

}  // namespace

void ApplicationInstaller::_refuse_database_of_unknown_revision() {
    // The database lies in the user's folders: it is looked for and read with the user's rights.
    auto as_user = platform_.act_as_signed_in_user();
    // The database the run would upgrade: the data folder's, else the older installation's,
    // which the handover brings in.
    std::string file = database_file_;
    if (!platform_.exists(file)) {
        file = old_database_file_;
        if (!platform_.exists(file)) {
            log_.note("database", "Revision check: no database to upgrade");
            return;
        }
    }
    const std::string checked = "Revision check: " + file + ": ";
    const std::string left_to_stage = "; left to the database stage";
    const auto refuse = [&](const std::string& found, const std::string& title,
                            std::vector<std::string> lines) {
        installation_failed = true;
        console_.line("Database '" + file + "' " + found +
                      "; nothing was changed: run the newest installer.");
        _show_manual_action_required(title, refusal_notice(std::move(lines)));
    };
    std::optional<std::string> revision;
    try {
        sql_data::read_without_changes(platform_, file, [&](SQLite::Database& database) {
            revision = migrations::current_revision(database);
        });
    } catch (const migrations::SeveralRevisions& error) {
        const std::string revisions = migrations::listed_revisions(error.revisions());
        log_.note("database", checked + "several revisions (" + revisions + ")");
        refuse("records several revisions (" + revisions + ")",
               "❌ Database Revision Cannot Be Told",
               {
                   "The database records several revisions where it must record one,",
                   "so this installer cannot tell which revision it is at.",
                   "",
                   "DATABASE:",
                   "• File: " + file,
                   "• Revisions: " + revisions,
               });
        return;
    } catch (const migrations::VersionTableMissing&) {
        log_.note("database", checked + "none (no alembic_version table)" + left_to_stage);
        return;
    } catch (const std::exception& error) {
        log_.note("database", checked + "unknown (" + error.what() + ")" + left_to_stage);
        return;
    }
    if (!revision) {
        log_.note("database", checked + "none (empty alembic_version table)" + left_to_stage);
        return;
    }
    // The scripts are the payload's, read with the installer's own rights. Any revision of
    // their history, not only the head: an older database is upgraded.
    as_user.reset();
    if (migrations::ScriptDirectory::from_config(migration_config()).has_revision(*revision)) {
        log_.note("database", checked + "'" + *revision + "', one of this installer's");
        return;
    }
    log_.note("database", checked + "'" + *revision + "', not one of this installer's");
    refuse("is at revision '" + *revision + "', which this installer does not know",
           "❌ Database Is Newer Than This Installer",
           {
               "The database is at a revision this installer does not know:",
               "a newer installer has most likely upgraded it already.",
               "",
               "DATABASE:",
               "• File: " + file,
               "• Revision: " + *revision,
           });
}

}  // namespace installer
