// The installer object's construction, run sequence, folders and payload lookups.
#include "installer/application_installer.h"

#include <exception>

#include "client_config.h"
#include "installer/installation_error.h"
#include "platform/path_text.h"
#include "sql_data/paths.h"
#include "sql_data/variants.h"

namespace installer {

ApplicationInstaller::ApplicationInstaller(platform::Platform& platform,
                                           std::string_view master_pin, std::string_view kdf_salt,
                                           const sql_data::orm::Registry& base,
                                           std::optional<bundle::BundledPayload> bundle)
    : source_dir(bundle ? bundle->directory : platform::parent_path(platform.executable_path())),
      installation_folder(sql_data::get_program_files_folder(platform)),
      temp_files_folder(sql_data::get_temp_files_folder(platform)),
      old_files_folder(sql_data::get_old_files_folder(platform)),
      encryptor(master_pin, kdf_salt),
      files_to_copy(client_config::PAYLOAD_TOOL_FILES.begin(),
                    client_config::PAYLOAD_TOOL_FILES.end()),
      platform_(platform),
      log_(platform),
      console_(platform, log_),
      master_pin_(master_pin),
      base_(base),
      bundle_(std::move(bundle)),
      database_file_(platform::join_path(temp_files_folder, "database.db")),
      old_database_file_(platform::join_path(old_files_folder, "database.db")) {
    log_.write_header(install_log_header());
}

bool ApplicationInstaller::run_installation() {
    try {
        log_.timed("Welcome", [&] { _display_welcome(); });
        log_.timed("Database revision check", [&] { _refuse_database_of_unknown_revision(); });
        if (installation_failed) {
            return finish(false);
        }
        log_.timed("Process shutdown", [&] { _cleanup_processes(); });
        _install_components();
        return finish(!installation_failed);
    } catch (const std::exception& error) {
        installation_failed = true;
        console_.error("Unexpected error during installation", error);
        return finish(false);
    }
}

bool ApplicationInstaller::finish(bool success) {
    // Noted before the closing notice, which waits for the operator: a console window closed
    // meanwhile ends the process, and the outcome must be in the log by then.
    log_.note("outcome", success ? "success, exit status 0" : "failure, exit status 1");
    _announce_install_log();
    if (success) {
        _display_success();
    } else {
        _display_failure();
    }
    return success;
}

void ApplicationInstaller::_install_components() {
    try {
        log_.timed("Folders", [&] { _create_directories(); });
        _open_install_log();
        _remove_abandoned_unpack_folders();
        log_.timed("Tool files", [&] { _install_files(); });
        log_.timed("Application setup", [&] { _install_application(); });
        log_.timed("Database", [&] { _setup_database(); });
    } catch (const std::exception& error) {
        // Nested, so that the log still finds the OS's error code inside.
        std::throw_with_nested(
            InstallationError(std::string("Component installation failed: ") + error.what()));
    }
}

void ApplicationInstaller::_open_install_log() {
    log_.open(temp_files_folder);
}

void ApplicationInstaller::_announce_install_log() {
    _open_install_log();
    // Named only when the log holds the whole run, this line included; a log that could not be
    // written has said so on the console instead.
    if (log_.path()) {
        console_.line_if_logged("Log file: " + *log_.path());
    }
}

void ApplicationInstaller::_create_directories() {
    platform_.create_directories(installation_folder);
    // The data folder is the user's, made with the user's rights and as the user's.
    const auto as_user = platform_.act_as_signed_in_user();
    platform_.create_directories(temp_files_folder);
}

std::string ApplicationInstaller::_get_installer_path() const {
    return platform::join_path(bundle_ ? bundle_->directory : source_dir, sql_data::APP_FILE);
}

std::string ApplicationInstaller::_get_resource_path(std::string_view relative_path) const {
    const std::string base = bundle_ ? bundle_->directory : platform_.current_directory();
    return platform::join_path(base, relative_path);
}

PayloadFile ApplicationInstaller::open_payload_file(const std::string& path,
                                                    std::string_view operation) {
    return PayloadFile(platform_, path, bundle_ ? &bundle_->manifest : nullptr, operation);
}

std::string ApplicationInstaller::application_folder() const {
    return platform::join_path(installation_folder,
                               std::string(sql_data::APP_NAME_SIMPLE) + "-APP");
}

}  // namespace installer
