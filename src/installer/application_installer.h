// The installer object: fixes its folders once, runs the installation as a fixed sequence of
// stages, remembers failures that do not abort the run and turns the outcome into the final
// notice. Each stage is a method; the stages live in one source file per group.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bundle/bundle_reader.h"
#include "encryption/data_encryptor.h"
#include "installer/console.h"
#include "installer/install_log.h"
#include "installer/install_log_header.h"
#include "installer/payload_file.h"
#include "installer/reset_pin_withdrawal.h"
#include "migrations/config.h"
#include "platform/platform.h"
#include "sql_data/held_database.h"
#include "sql_data/orm/engine.h"
#include "sql_data/orm/registry.h"

namespace installer {

class ApplicationInstaller {
  public:
    // master_pin and kdf_salt: the settings shared with the main application, from which the
    // key of the database's tokens is derived. base: the model registry whose missing tables a
    // migration creates. bundle: where the self-extracting bundle was unpacked and its payload
    // manifest; absent when the installer runs unbundled. Folder lookups and the key derivation
    // happen here, once.
    ApplicationInstaller(platform::Platform& platform, std::string_view master_pin,
                         std::string_view kdf_salt, const sql_data::orm::Registry& base,
                         std::optional<bundle::BundledPayload> bundle = std::nullopt);

    // The whole installation; true when every stage succeeded.
    bool run_installation();

    // Fields, in the order the constructor sets them.
    bool installation_failed = false;
    std::string source_dir;
    std::string installation_folder;
    // The data folder (<roaming application data>/Kelmtemp): it holds the live database, its
    // backups and the install logs. Everywhere else the code calls it the data folder.
    std::string temp_files_folder;
    std::string old_files_folder;
    encryption::DataEncryptor encryptor;
    std::vector<std::string> files_to_copy;

    // Stages and their helpers, grouped by the file that holds them. Public so that tests can
    // drive one stage at a time.

    // application_installer.cpp: the sequence of stages, the folders, the payload and the log.
    void _install_components();
    void _create_directories();
    std::string _get_installer_path() const;
    std::string _get_resource_path(std::string_view relative_path) const;
    // Opens the install log in the data folder's "logs", or in the temporary folder when the
    // data folder does not exist; only the first call does anything.
    void _open_install_log();
    void _announce_install_log();

    // leftovers.cpp: what killed runs left behind: the folders they unpacked their bundle into,
    // and the hidden copies of the operator's databases they had not finished.
    void _remove_abandoned_unpack_folders();
    void _remove_unfinished_copies();

    // notices.cpp.
    void _show_manual_action_required(const std::string& message,
                                      const std::vector<std::string>& instructions);
    // The same for a notice that holds a secret: written nowhere else (the log masks it), and
    // one that cannot be shown throws OsError.
    void _show_secret_notice(const std::string& message,
                             const std::vector<std::string>& instructions);
    void _display_welcome();
    void _display_success();
    void _display_failure();

    // database_revision_check.cpp: before anything is touched, ends the run
    // (installation_failed, a console line and a notice) when the database the run would upgrade
    // is at a revision this installer does not know, or records several; anything else is left
    // to the database stage.
    void _refuse_database_of_unknown_revision();

    // process_shutdown.cpp.
    void _cleanup_processes();
    void _kill_processes_by_name(std::string_view process_name);

    // payload_files.cpp.
    void _install_files();
    void _copy_file(const std::string& file_name);
    void _install_api_file(const std::string& source_file, const std::string& destination_file);

    // application_setup.cpp.
    void _install_application();

    // database_stage.cpp.
    void _setup_database();
    sql_data::orm::Engine& _install_or_update_database();
    void _backup_existing_database(const std::string& database_file);
    void _run_database_migrations(sql_data::orm::Engine& engine);
    // Reads the migration configuration and its scripts from the payload.
    migrations::Config _get_alembic_config() const;
    bool _is_database_up_to_date(sql_data::orm::Engine& engine);

    // reset_pin.cpp.
    void _set_random_reset_pin_in_database(sql_data::orm::Engine& engine);
    // The notice of a reset PIN just stored; throws when it cannot be shown.
    void _show_reset_pin(const std::string& reset_pin);
    // After its notice failed (not_shown): takes the stored PIN back and fails the run, saying
    // on the console what the operator must do, the PIN itself never.
    void _withdraw_reset_pin(sql_data::orm::Engine& engine, const std::string& token,
                             const ResetPinBefore& before, const std::exception& not_shown);

    // encryption_check.cpp.
    void _check_if_database_is_encrypted();

    // legacy_handover.cpp.
    void _handle_old_installation();
    void _migrate_old_database(const std::string& old_db, const std::string& new_db);
    void _remove_old_folder();
    void _remove_old_folder_no_database();

  private:
    // application_installer.cpp: the run's outcome and the installer's own folders.
    // The outcome in the log, then the log's path on the console, then the closing notice.
    bool finish(bool success);
    // <installation_folder>/<APP_NAME_SIMPLE>-APP, filled by the setup program.
    std::string application_folder() const;
    // A payload file right before it is copied or started (operation: "copy", "start"), checked
    // against the bundle's manifest in a bundled run.
    PayloadFile open_payload_file(const std::string& path, std::string_view operation);

    // install_log_header.cpp: the run and the machine, as the install log's header tells them.
    LogHeaderFields install_log_header();

    // leftovers.cpp: removes each entry of the folder that is_leftover picks and remove takes
    // away (it says whether it did), printing "<indent>Removed <what>: <path>"; a failure is
    // printed and the next entry tried.
    void remove_leftovers(const std::function<std::string()>& folder,
                          const std::function<bool(const platform::FolderEntry&)>& is_leftover,
                          const std::function<bool(const std::string&)>& remove,
                          std::string_view indent, std::string_view what);

    // database_stage.cpp: facts about the data-folder database for the log; one that cannot be read
    // is noted as such and never stops the stage.
    void note_database_size(std::string_view when);
    void note_revision_after();
    // The migration configuration with its scripts, read on first use and kept. The unpacked
    // payload is the administrators' alone, so it is read before the database stage takes on
    // the user's rights.
    const migrations::Config& migration_config();
    // Stops the stage when the data folder still holds a database without the encryption
    // marker: one that could not be moved aside must never be upgraded in place.
    void _refuse_unencrypted_database();

    // encryption_check.cpp: whether the data-folder database carries the encryption marker: the
    // encryption check's answer while the file it read stays where it was, else read now. Throws
    // DatabaseError when the file cannot be read as a database.
    bool live_database_is_marked();
    // <home>/Documents/<APP_NAME_SIMPLE>, where unencrypted databases are moved to.
    std::string quarantine_folder() const;
    // "database-unencrypted-<local time>", the name of a quarantined database before ".db".
    std::string quarantined_file_stem() const;
    // The console line and the security notice for a database just set down in quarantine.
    void _announce_quarantine(const std::string& quarantined_file);

    // legacy_handover.cpp: brings the older installation's database in beside a live one that
    // stays, or in its place when the live one is an empty one an earlier run made.
    void _keep_old_database_beside(const std::string& new_db);
    // A file in `folder` named "<prefix>….db" that holds the same bytes as the held older
    // database: a copy an earlier run kept when it could not remove the old folder.
    std::optional<std::string> kept_copy_of_old_database(const std::string& folder,
                                                         std::string_view prefix);
    // Copies the held older database to the data-folder database's name, which is free.
    void copy_into_data_folder(const std::string& new_db);
    // Copies the held older database whole to a new file and checks the copy with SQLite; a
    // copy that fails the check is removed again and the error raised.
    void copy_old_database_and_verify(const std::string& to);
    // The first of the places the run keeps (the data folder, the live database, the quarantine
    // folder, the files set down in this run) that is the old folder, lies within it or holds it.
    std::optional<std::string> kept_place_within_old_folder();
    // The part both folder removals share, after their own first line.
    void remove_old_folder_or_ask_operator();
    // Deletes the old folder, letting go of the older database's lock where the OS requires.
    void remove_old_folder();

    platform::Platform& platform_;
    InstallLog log_;
    Console console_;
    std::string master_pin_;
    const sql_data::orm::Registry& base_;
    std::optional<bundle::BundledPayload> bundle_;
    std::optional<migrations::Config> migration_config_;
    // The database stage's facts, each found once and passed on to the steps that need it.
    // <temp_files_folder>/database.db, the live database, and the older installation's.
    const std::string database_file_;
    const std::string old_database_file_;
    // The answer the last encryption check got for the live database, kept while the file it
    // read stays in place: reset whenever that file leaves its place or another takes it. A
    // check that could not read the file keeps no answer, and the next step reads again.
    std::optional<bool> live_database_marked_;
    // The revision the live database records, as read before the migrations and as the upgrade
    // left it: the log's text, "none (...)" when it records none.
    std::string database_revision_;
    // The user's rights, taken on by the database stage for its work in the user's folders and
    // kept until the databases below are closed: SQLite creates and deletes a database's journal
    // beside it whenever it needs to, for as long as the database is open.
    std::unique_ptr<platform::UserRights> acting_as_user_;
    // The older installation's database, held from its settle until its folder is gone.
    std::unique_ptr<sql_data::HeldDatabase> old_database_hold_;
    // Databases this run set down beside the live one or in the quarantine folder.
    std::vector<std::string> files_set_down_;
    // The data-folder database, opened by the database stage and kept until the process ends.
    std::unique_ptr<sql_data::orm::Engine> database_;
};

}  // namespace installer
