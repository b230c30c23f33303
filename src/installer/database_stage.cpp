// The database stage: takes over an older installation, moves an unencrypted database aside,
// backs the data-folder database up and brings its schema to the newest revision.
#include <string>

#include "installer/application_installer.h"
#include "installer/unused_file_name.h"
#include "installer/whole_file_copy.h"
#include "migrations/command.h"
#include "migrations/errors.h"
#include "migrations/script_directory.h"
#include "migrations/version_table.h"
#include "platform/paths.h"

namespace installer {

void ApplicationInstaller::_setup_database() {
    console_.line("Installing Database ...");
    platform_.sleep(1);
    _handle_old_installation();
    _check_if_database_is_encrypted();
    sql_data::orm::Engine& engine = _install_or_update_database();
    _set_random_reset_pin_in_database(engine);
    console_.line("Done!");
    platform_.sleep(0.5);
}

sql_data::orm::Engine& ApplicationInstaller::_install_or_update_database() {
    const std::string file = database_file();
    if (platform_.exists(file)) {
        _backup_existing_database(file);
    }
    database_ = std::make_unique<sql_data::orm::Engine>(file);
    _run_database_migrations(*database_);
    return *database_;
}

void ApplicationInstaller::_backup_existing_database(const std::string& database_file) {
    // Names carry whole seconds: a second backup within the same second gets a suffix rather
    // than replacing the first.
    const std::string backup_file =
        unused_file_name(platform_, platform::parent_path(database_file),
                         "database-" + std::to_string(platform_.epoch_seconds()), ".bak");
    console_.line("   Database existing, creating backup before migrations...");
    copy_into_new_file(platform_, database_file, backup_file);
    console_.line("   Backup file: " + backup_file);
}

void ApplicationInstaller::_run_database_migrations(sql_data::orm::Engine& engine) {
    migrations::Config config = _get_alembic_config();
    config.attributes.engine = &engine.connection();
    if (_is_database_up_to_date(engine)) {
        console_.line("   Database is already up to date.");
        return;
    }
    console_.line("   Migrating Database...");
    migrations::upgrade(config, "head");
    base_.create_missing_tables(engine);
}

migrations::Config ApplicationInstaller::_get_alembic_config() const {
    migrations::Config config(_get_resource_path("alembic.ini"));
    config.set_main_option("script_location", _get_resource_path("alembic"));
    return config;
}

bool ApplicationInstaller::_is_database_up_to_date(sql_data::orm::Engine& engine) {
    const migrations::Config config = _get_alembic_config();
    std::optional<std::string> current;
    try {
        current = migrations::current_revision(engine.connection());
    } catch (const migrations::VersionTableMissing&) {
        console_.line("The alembic_version table does not exist, applying all migrations.");
        return false;
    }
    return current == migrations::ScriptDirectory::from_config(config).get_current_head();
}

}  // namespace installer
