// The database stage: takes over an older installation, moves an unencrypted database aside,
// backs the data-folder database up and brings its schema to the newest revision.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "installer/application_installer.h"
#include "installer/installation_error.h"
#include "installer/unused_file_name.h"
#include "migrations/command.h"
#include "migrations/errors.h"
#include "migrations/script_directory.h"
#include "migrations/version_table.h"
#include "platform/path_text.h"
#include "sql_data/database_file.h"
#include "sql_data/orm/errors.h"

namespace installer {
namespace {

std::string revision_text(const std::optional<std::string>& revision) {
    return revision ? *revision : "none (empty alembic_version table)";
}

}  // namespace

void ApplicationInstaller::_setup_database() {
    console_.line("Installing Database ...");
    platform_.sleep(1);
    // Read while the installer still has its own rights: the payload is not the user's to read.
    migration_config();
    acting_as_user_ = platform_.act_as_signed_in_user();
    _remove_unfinished_copies();
    _handle_old_installation();
    // Again after the handover, which may have brought the older database in as the live one:
    // that copy is judged like any other before it is upgraded.
    _check_if_database_is_encrypted();
    sql_data::orm::Engine& engine = _install_or_update_database();
    _set_random_reset_pin_in_database(engine);
    console_.line("Done!");
    platform_.sleep(0.5);
}

sql_data::orm::Engine& ApplicationInstaller::_install_or_update_database() {
    if (platform_.exists(database_file_)) {
        note_database_size("before");
        _refuse_unencrypted_database();
        _backup_existing_database(database_file_);
    }
    database_ = std::make_unique<sql_data::orm::Engine>(database_file_);
    _run_database_migrations(*database_);
    note_revision_after();
    note_database_size("after");
    return *database_;
}

void ApplicationInstaller::note_database_size(std::string_view when) {
    log_.note("database", "Size " + std::string(when) + ": " + value_or_reason([&] {
                              return std::to_string(platform_.file_size(database_file_)) + " bytes";
                          }));
}

void ApplicationInstaller::note_revision_after() {
    log_.note("database", "Revision after: " + database_revision_);
}

void ApplicationInstaller::_refuse_unencrypted_database() {
    const std::string stop = "cannot upgrade '" + database_file_ + "': ";
    const std::string advice = "; close the product and run the installer again";
    bool marked = false;
    try {
        marked = live_database_is_marked();
    } catch (const sql_data::orm::DatabaseError& error) {
        // A file that is no database at all is left to the backup and the migration, which
        // report it.
        if (error.not_a_database()) {
            return;
        }
        throw InstallationError(stop + "whether it is encrypted cannot be told (" + error.what() +
                                ")" + advice);
    }
    if (!marked) {
        throw InstallationError(
            stop + "the database is not encrypted and could not be moved aside" + advice);
    }
}

void ApplicationInstaller::_backup_existing_database(const std::string& database_file) {
    console_.line("   Database existing, creating backup before migrations...");
    // The backup is a byte copy of the file alone, so the file must first hold every change
    // its journal or WAL kept. A file that is no database is copied as it is.
    sql_data::settle_database(platform_, database_file);
    // Names carry whole seconds: a second backup within the same second gets a suffix rather
    // than replacing the first.
    const std::string backup_file =
        place_under_unused_name(platform::parent_path(database_file),
                                "database-" + std::to_string(platform_.epoch_seconds()), ".bak",
                                [&](const std::string& candidate) {
                                    platform_.copy_to_new_file(database_file, candidate);
                                });
    console_.line("   Backup file: " + backup_file);
    log_.note("database", "Backup: " + backup_file);
}

void ApplicationInstaller::_run_database_migrations(sql_data::orm::Engine& engine) {
    migrations::Config config = migration_config();
    config.attributes.engine = &engine.connection();
    if (_is_database_up_to_date(engine)) {
        console_.line("   Database is already up to date.");
        return;
    }
    console_.line("   Migrating Database...");
    // Each revision commits with its version-table update, so the last one applied is the
    // revision the database records now.
    const std::vector<std::string> applied = migrations::upgrade(config, "head");
    if (!applied.empty()) {
        database_revision_ = applied.back();
    }
    base_.create_missing_tables(engine);
}

migrations::Config ApplicationInstaller::_get_alembic_config() const {
    migrations::Config config(_get_resource_path("alembic.ini"));
    config.set_main_option("script_location", _get_resource_path("alembic"));
    config.attributes.scripts =
        std::make_shared<const migrations::ScriptDirectory>(config.script_location());
    return config;
}

const migrations::Config& ApplicationInstaller::migration_config() {
    if (!migration_config_) {
        migration_config_ = _get_alembic_config();
    }
    return *migration_config_;
}

bool ApplicationInstaller::_is_database_up_to_date(sql_data::orm::Engine& engine) {
    const migrations::Config& config = migration_config();
    std::optional<std::string> current;
    try {
        current = migrations::current_revision(engine.connection());
    } catch (const migrations::VersionTableMissing&) {
        database_revision_ = "none (no alembic_version table)";
        log_.note("database", "Revision before: " + database_revision_);
        console_.line("The alembic_version table does not exist, applying all migrations.");
        return false;
    }
    database_revision_ = revision_text(current);
    log_.note("database", "Revision before: " + database_revision_);
    return current == migrations::ScriptDirectory::from_config(config).get_current_head();
}

}  // namespace installer
