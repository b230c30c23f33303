// What the install log's header tells about the run: the installer, the machine, the folders
// and payload it works with, and the libraries it runs on.
#include "installer/install_log_header.h"

#include <string>

#include "client_config.h"
#include "encryption/openssl_version.h"
#include "installer/application_installer.h"
#include "sql_data/sqlite_version.h"
#include "sql_data/variants.h"

namespace installer {

// Builds the header in a fixed order: installer, OS and user first, then the caller's run_fields
// as given, then the SQLite and OpenSSL versions. The OS and user lookups go through
// value_or_reason, so one that throws is written as "unknown (<reason>)" and never stops the run.
LogHeaderFields install_log_header(platform::Platform& platform,
                                   const LogHeaderFields& run_fields) {
    LogHeaderFields fields = {
        {"Installer", std::string(sql_data::APP_NAME) + " installer " + INSTALLER_VERSION +
                          ", variant " + std::string(sql_data::APP_NAME_SIMPLE) +
                          " (client code \"" + client_config::CLIENT + "\")"},
        {"Operating system", value_or_reason([&] { return platform.os_description(); })},
        {"User", value_or_reason([&] { return platform.user_name(); })},
    };
    fields.insert(fields.end(), run_fields.begin(), run_fields.end());
    fields.emplace_back("SQLite", sql_data::sqlite_version());
    fields.emplace_back("OpenSSL", encryption::openssl_version());
    return fields;
}

LogHeaderFields ApplicationInstaller::install_log_header() {
    // With an unpacked bundle its directory is the whole payload. Otherwise the source folder
    // holds the tool files and the current directory the migration resources, and a failed lookup
    // of that directory is recorded as its reason rather than thrown.
    const std::string payload_root =
        bundle_ ? bundle_->directory + " (unpacked bundle)"
                : source_dir + " (tool files and setup program); " + value_or_reason([&] {
                      return platform_.current_directory();
                  }) + " (migration resources)";
    // The run's folders come between the machine facts and the library versions.
    return installer::install_log_header(platform_,
                                         {
                                             {"Program Files folder", installation_folder},
                                             {"Data folder", temp_files_folder},
                                             {"Older installation folder", old_files_folder},
                                             {"Payload root", payload_root},
                                         });
}

}  // namespace installer
