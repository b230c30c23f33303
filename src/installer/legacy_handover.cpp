// The handover from an older installation: its database is brought into the current data folder
// and its folder is removed, or the operator is told how to finish by hand.
#include <cstdint>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bundle/sha256.h"
#include "installer/application_installer.h"
#include "installer/time_text.h"
#include "installer/unused_file_name.h"
#include "platform/errors.h"
#include "platform/path_text.h"
#include "sql_data/database_file.h"
#include "sql_data/held_database.h"
#include "sql_data/operator_data.h"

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

// Kept in place of the cleanup notice's removal steps when deleting the old folder would delete
// something the run keeps: the two folders are one place on disk, or one lies inside the other.
std::vector<std::string> overlapping_folder_notice(const std::string& old_files_folder,
                                                   const std::string& kept) {
    return {
        "The installer couldn't automatically remove an old folder.",
        "",
        "It was kept: the old folder and what the installer keeps are one place on disk.",
        "   Old folder: " + old_files_folder,
        "   Kept: " + kept,
        "",
        "⚠️  IMPORTANT:",
        "• Do not delete the old folder: that would delete what is kept",
        "• Contact support to separate the two folders",
    };
}

// The SHA-256 of what `file` (a held file or database) holds, read in its chunks.
template <class Held>
bundle::Sha256Digest digest_of(Held& file) {
    bundle::Sha256 digest;
    file.read_all([&](std::string_view bytes) { digest.update(bytes); });
    return digest.finish();
}

// Both exist and are one file or folder, whatever links lead there.
bool same_place(platform::Platform& platform, const std::string& one, const std::string& other) {
    return platform.exists(one) && platform.exists(other) &&
           platform.final_path(one) == platform.final_path(other);
}

}  // namespace

void ApplicationInstaller::_handle_old_installation() {
    if (!platform_.exists(old_files_folder)) {
        return;
    }
    console_.line("   Old installation detected.");
    // Judge what the data folder holds before anything is copied into it.
    _check_if_database_is_encrypted();
    if (platform_.exists(old_database_file_)) {
        _migrate_old_database(old_database_file_, database_file_);
    } else {
        _remove_old_folder_no_database();
    }
}

void ApplicationInstaller::_migrate_old_database(const std::string& old_db,
                                                 const std::string& new_db) {
    console_.line("   Migrating database...");
    // Without a data folder there is nowhere to put any database: this aborts the run.
    platform_.create_directories(temp_files_folder);
    try {
        // The copy takes the file alone, so the file must first hold what the older product
        // would see: its hot journal rolled back, its WAL written back. It is then held under
        // SQLite's exclusive lock until its folder is gone, so that no row committed meanwhile
        // can be missing from the copy. A file that is no database is copied as it is and then
        // fails the check of the copy below.
        old_database_hold_ = std::make_unique<sql_data::HeldDatabase>(platform_, old_db);
        if (same_place(platform_, old_db, new_db)) {
            console_.line("   The data folder's database is the older database itself.");
        } else if (platform_.exists(new_db)) {
            _keep_old_database_beside(new_db);
        } else {
            copy_into_data_folder(new_db);
        }
        // Nothing the copy lacks may be deleted with the old folder.
        sql_data::ensure_no_pending_changes(platform_, old_db, "copy database");
    } catch (const std::exception& error) {
        old_database_hold_.reset();
        console_.error("   Failed to copy old database", error);
        _show_manual_action_required("⚠️ Manual Action Required: Database Migration Failed",
                                     migration_failed_notice(old_db, old_files_folder));
        // Going on would build a fresh, empty database, and the next run would take that for
        // the live one and set the operator's aside: the stage stops here, the old folder kept.
        if (sql_data::holds_operator_data(platform_, old_db)) {
            std::throw_with_nested(std::runtime_error(
                "cannot take over '" + old_db +
                "': it could not be brought into the data folder and still holds data; it was "
                "left where it is"));
        }
        return;
    }
    _remove_old_folder();
    old_database_hold_.reset();
}

void ApplicationInstaller::copy_into_data_folder(const std::string& new_db) {
    // A stale WAL beside the new name would be taken for the copy's own.
    sql_data::remove_stale_companions(platform_, new_db);
    live_database_marked_.reset();
    copy_old_database_and_verify(new_db);
    console_.line("   Database copied to new location.");
}

void ApplicationInstaller::_keep_old_database_beside(const std::string& new_db) {
    // A database still here survived the check. One without the marker could not be moved
    // aside and will be, by a later run: the older database must not be set aside for it.
    if (!live_database_is_marked()) {
        throw std::runtime_error("the data folder's database '" + new_db +
                                 "' is not encrypted and could not be moved aside");
    }
    // An empty database an earlier run made (say, after a handover that failed) never outranks
    // the operator's: the older one goes live, and the empty one is kept beside it.
    if (!sql_data::holds_operator_data(platform_, new_db) &&
        old_database_hold_->holds_operator_data()) {
        sql_data::settle_database(platform_, new_db);
        sql_data::remove_stale_companions(platform_, new_db);
        const std::string empty = place_under_unused_name(
            temp_files_folder, "database-empty-" + timestamp_text(platform_.local_time()), ".db",
            [&](const std::string& candidate) {
                platform_.move_file(new_db, candidate);
                live_database_marked_.reset();
            });
        console_.line("   The current database is empty; it was kept as: " + empty);
        log_.note("database", "Kept beside: " + empty);
        files_set_down_.push_back(empty);
        copy_into_data_folder(new_db);
        return;
    }
    // Otherwise the marked one here is the newer one and stays live. An unencrypted older one
    // must not sit in the data folder, so it goes to the quarantine like every unencrypted
    // database; an encrypted one is kept beside.
    if (!old_database_hold_->has_table("encrypted_database")) {
        const std::string folder = quarantine_folder();
        if (const auto kept = kept_copy_of_old_database(folder, "database-unencrypted-")) {
            console_.line("   Kept the current database; older database is NOT encrypted.");
            console_.line("   Older database already set aside as: " + *kept);
            files_set_down_.push_back(*kept);
            return;
        }
        platform_.create_directories(folder);
        const std::string quarantined_file = place_under_unused_name(
            folder, quarantined_file_stem(), ".db",
            [&](const std::string& candidate) { copy_old_database_and_verify(candidate); });
        console_.line("   Kept the current database; older database is NOT encrypted.");
        _announce_quarantine(quarantined_file);
        return;
    }
    if (const auto kept = kept_copy_of_old_database(temp_files_folder, "database-legacy-")) {
        console_.line("   Kept the current database; older database already kept as: " + *kept);
        files_set_down_.push_back(*kept);
        return;
    }
    const std::string beside = place_under_unused_name(
        temp_files_folder, "database-legacy-" + timestamp_text(platform_.local_time()), ".db",
        [&](const std::string& candidate) { copy_old_database_and_verify(candidate); });
    console_.line("   Kept the current database; older database copied to: " + beside);
    log_.note("database", "Kept beside: " + beside);
    files_set_down_.push_back(beside);
    console_.line("   Database copied to new location.");
}

std::optional<std::string> ApplicationInstaller::kept_copy_of_old_database(
    const std::string& folder, std::string_view prefix) {
    if (!platform_.exists(folder)) {
        return std::nullopt;
    }
    const std::uint64_t size = old_database_hold_->size();
    std::optional<bundle::Sha256Digest> old_digest;
    for (const platform::FolderEntry& entry : platform_.list_folder(folder)) {
        const std::string path = platform::join_path(folder, entry.name);
        if (entry.kind != platform::EntryKind::file || !entry.name.starts_with(prefix) ||
            !entry.name.ends_with(".db") || platform_.file_size(path) != size) {
            continue;
        }
        if (!old_digest) {
            old_digest = digest_of(*old_database_hold_);
        }
        if (digest_of(*platform_.open_denying_writes(path)) == *old_digest) {
            return path;
        }
    }
    return std::nullopt;
}

void ApplicationInstaller::copy_old_database_and_verify(const std::string& to) {
    old_database_hold_->copy_to_new_file(to);
    try {
        sql_data::verify_database(to);
    } catch (...) {
        // The copy is ours and the original is untouched: a copy that fails the check is not
        // left where it could pass for a database.
        sql_data::remove_database_copy(platform_, to);
        throw;
    }
}

std::optional<std::string> ApplicationInstaller::kept_place_within_old_folder() {
    const std::string old_folder = platform_.final_path(old_files_folder);
    std::vector<std::string> kept = {temp_files_folder, database_file_, quarantine_folder()};
    kept.insert(kept.end(), files_set_down_.begin(), files_set_down_.end());
    for (const std::string& place : kept) {
        if (!platform_.exists(place)) {
            continue;
        }
        const std::string where = platform_.final_path(place);
        if (platform::lies_within(where, old_folder) || platform::lies_within(old_folder, where)) {
            return place;
        }
    }
    return std::nullopt;
}

void ApplicationInstaller::remove_old_folder_or_ask_operator() {
    try {
        // What links may have made of the folders is checked where they really are: deleting
        // the old folder must take nothing the run keeps with it.
        if (const auto kept = kept_place_within_old_folder()) {
            console_.line("   Kept " + old_files_folder + ": it and " + *kept +
                          " are one place on disk, or one lies inside the other");
            _show_manual_action_required("🗑️ Manual Cleanup Required",
                                         overlapping_folder_notice(old_files_folder, *kept));
            return;
        }
        remove_old_folder();
    } catch (const std::exception& error) {
        console_.error("   Failed to remove " + old_files_folder, error);
        _show_manual_action_required("🗑️ Manual Cleanup Required",
                                     cleanup_notice(old_files_folder));
    }
}

void ApplicationInstaller::remove_old_folder() {
    // The older database stays locked while it is deleted where the OS allows that (POSIX), so
    // that a writer waiting for the lock finds no file to commit to. Windows deletes no file that
    // is still open, this run's own included: the lock is let go first, or the removal would
    // wait for it in vain.
    if (!platform_.deletes_open_files()) {
        old_database_hold_.reset();
    }
    platform_.remove_tree(old_files_folder);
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
