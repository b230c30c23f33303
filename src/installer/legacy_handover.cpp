// The handover from an older installation: its database is brought into the current data folder
// and its folder is removed, or the operator is told how to finish by hand.
#include <exception>
#include <string>
#include <vector>

#include "installer/application_installer.h"
#include "installer/encryption_marker.h"
#include "installer/unused_file_name.h"
#include "platform/paths.h"
#include "sql_data/database_file.h"

namespace installer {
namespace {

std::vector<std::string> migration_failed_notice(const std::string& old_db,
                                                 const std::string& old_files_folder) {
    return {
        "The installer could not automatically move your database.",
        "",
        "WHAT YOU NEED TO DO:",
        "",
        "1. BACKUP YOUR DATA:",
        "   Copy this file to a safe location:",
        "   " + old_db,
        "",
        "2. DELETE OLD FOLDER:",
        "   After backing up, delete this folder:",
        "   " + old_files_folder,
        "",
        "⚠️  IMPORTANT:",
        "• Don't skip the backup step",
        "• Only delete the folder mentioned above",
        "• Contact support if you're unsure",
    };
}

std::vector<std::string> cleanup_notice(const std::string& old_files_folder) {
    return {
        "The installer couldn't automatically remove an old folder.",
        "",
        "WHAT YOU NEED TO DO:",
        "1. Open File Explorer",
        "2. Navigate to: " + platform::parent_path(old_files_folder),
        "3. Delete ONLY the folder named: " + platform::file_name(old_files_folder),
        "",
        "⚠️  IMPORTANT:",
        "• Only delete the folder mentioned above",
        "• Don't delete any other folders",
        "• This step is optional but recommended for cleanup",
    };
}

}  // namespace

void ApplicationInstaller::_handle_old_installation() {
    if (!platform_.exists(old_files_folder)) {
        return;
    }
    console_.line("   Old installation detected.");
    // Judge what the data folder holds before anything is copied into it.
    _check_if_database_is_encrypted();
    const std::string old_db = platform::join_path(old_files_folder, "database.db");
    if (platform_.exists(old_db)) {
        _migrate_old_database(old_db, database_file());
    } else {
        _remove_old_folder_no_database();
    }
}

void ApplicationInstaller::_migrate_old_database(const std::string& old_db,
                                                 const std::string& new_db) {
    console_.line("   Migrating database...");
    const std::string data_folder = platform::parent_path(new_db);
    // Without a data folder there is nowhere to put any database: this aborts the run.
    platform_.create_directories(data_folder);
    try {
        // The copy takes the file alone, so the file must first hold what the older product
        // would see: its hot journal rolled back, its WAL written back. A file that is no
        // database is copied as it is and then fails the check of the copy below.
        sql_data::settle_database(platform_, old_db);
        if (platform_.exists(new_db)) {
            _keep_old_database_beside(old_db, new_db);
        } else {
            // A stale WAL beside the new name would be taken for the copy's own.
            sql_data::remove_stale_companions(platform_, new_db);
            copy_and_verify(old_db, new_db);
            console_.line("   Database copied to new location.");
        }
        // Nothing the copy lacks may be deleted with the old folder.
        sql_data::ensure_no_pending_changes(platform_, old_db, "copy database");
    } catch (const std::exception& error) {
        console_.error("   Failed to copy old database", error);
        _show_manual_action_required("⚠️ Manual Action Required: Database Migration Failed",
                                     migration_failed_notice(old_db, old_files_folder));
        return;
    }
    _remove_old_folder();
}

void ApplicationInstaller::_keep_old_database_beside(const std::string& old_db,
                                                     const std::string& new_db) {
    // A database still here survived the check (marked encrypted, or not checkable): it is the
    // newer one and stays live. An unencrypted older one must not sit in the data folder, so it
    // goes to the quarantine like every unencrypted database; an encrypted one is kept beside.
    if (!has_encryption_marker(old_db)) {
        const std::string folder = quarantine_folder();
        platform_.create_directories(folder);
        const std::string quarantined_file = place_under_unused_name(
            folder, quarantined_file_stem(), ".db",
            [&](const std::string& candidate) { copy_and_verify(old_db, candidate); });
        console_.line("   Kept the current database; older database is NOT encrypted.");
        _announce_quarantine(quarantined_file);
        return;
    }
    const std::string beside = place_under_unused_name(
        platform::parent_path(new_db), "database-legacy-" + timestamp_text(platform_.local_time()),
        ".db", [&](const std::string& candidate) { copy_and_verify(old_db, candidate); });
    console_.line("   Kept the current database; older database copied to: " + beside);
    log_.note("database", "Kept beside: " + beside);
    console_.line("   Database copied to new location.");
}

void ApplicationInstaller::copy_and_verify(const std::string& from, const std::string& to) {
    platform_.copy_to_new_file(from, to);
    try {
        sql_data::verify_database(to);
    } catch (...) {
        // The copy is ours and the original is untouched: a copy that fails the check is not
        // left where it could pass for a database.
        sql_data::remove_database_copy(platform_, to);
        throw;
    }
}

void ApplicationInstaller::remove_old_folder_or_ask_operator() {
    try {
        platform_.remove_tree(old_files_folder);
    } catch (const std::exception& error) {
        console_.error("   Failed to remove " + old_files_folder, error);
        _show_manual_action_required("🗑️ Manual Cleanup Required",
                                     cleanup_notice(old_files_folder));
    }
}

void ApplicationInstaller::_remove_old_folder() {
    console_.line("   Removing old folder: " + old_files_folder);
    remove_old_folder_or_ask_operator();
}

void ApplicationInstaller::_remove_old_folder_no_database() {
    console_.line("   No database found. Removing old folder: " + old_files_folder);
    remove_old_folder_or_ask_operator();
}

}  // namespace installer
