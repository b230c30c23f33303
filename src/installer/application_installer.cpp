// The installer object's construction, run sequence, folders and payload lookups.
#include "installer/application_installer.h"

#include <exception>

#include "installer/installation_error.h"
#include "platform/paths.h"
#include "sql_data/paths.h"
#include "sql_data/variants.h"

namespace installer {

ApplicationInstaller::ApplicationInstaller(platform::Platform& platform,
                                           std::string_view master_pin,
                                           const sql_data::orm::Registry& base,
                                           std::optional<std::string> bundle_directory)
    : source_dir(bundle_directory ? *bundle_directory
                                  : platform::parent_path(platform.executable_path())),
      installation_folder(sql_data::get_program_files_folder(platform)),
      temp_files_folder(sql_data::get_temp_files_folder(platform)),
      old_files_folder(sql_data::get_old_files_folder(platform)),
      encryptor(master_pin),
      files_to_copy{"sqlite3.exe", "sqlite3_analyzer.exe", "sqldiff.exe", "kelmapi.exe",
                    "PDFtoPrinter.exe"},
      platform_(platform),
      console_(platform),
      master_pin_(master_pin),
      base_(base),
      bundle_directory_(std::move(bundle_directory)) {}

bool ApplicationInstaller::run_installation() {
    try {
        _display_welcome();
        _cleanup_processes();
        _install_components();
        if (installation_failed) {
            _display_failure();
            return false;
        }
        _display_success();
        return true;
    } catch (const std::exception& error) {
        installation_failed = true;
        console_.line(std::string("Unexpected error during installation: ") + error.what());
        _display_failure();
        return false;
    }
}

void ApplicationInstaller::_install_components() {
    try {
        _create_directories();
        _install_files();
        _install_application();
        _setup_database();
    } catch (const std::exception& error) {
        throw InstallationError(std::string("Component installation failed: ") + error.what());
    }
}

void ApplicationInstaller::_create_directories() {
    platform_.create_directories(installation_folder);
    platform_.create_directories(temp_files_folder);
}

std::string ApplicationInstaller::_get_installer_path() const {
    return platform::join_path(bundle_directory_ ? *bundle_directory_ : source_dir,
                               sql_data::APP_FILE);
}

std::string ApplicationInstaller::_get_resource_path(std::string_view relative_path) const {
    const std::string base = bundle_directory_ ? *bundle_directory_ : platform_.current_directory();
    return platform::join_path(base, relative_path);
}

std::string ApplicationInstaller::application_folder() const {
    return platform::join_path(installation_folder,
                               std::string(sql_data::APP_NAME_SIMPLE) + "-APP");
}

std::string ApplicationInstaller::database_file() const {
    return platform::join_path(temp_files_folder, "database.db");
}

}  // namespace installer
