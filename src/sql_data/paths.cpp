// Folder lookups; see paths.h.
#include "sql_data/paths.h"

#include "platform/path_text.h"
#include "sql_data/variants.h"

namespace sql_data {

// The folder's last name is the build's APP_NAME_SIMPLE from variants.h, so it follows the client
// configuration.
std::string get_program_files_folder(platform::Platform& platform) {
    return platform::join_path(platform.program_files_folder(), APP_NAME_SIMPLE);
}

// Both data folders sit under the same roaming folder; only the last name differs.
std::string get_temp_files_folder(platform::Platform& platform) {
    return platform::join_path(platform.roaming_app_data_folder(), "Kelmtemp");
}

std::string get_old_files_folder(platform::Platform& platform) {
    return platform::join_path(platform.roaming_app_data_folder(), "Kelmora");
}

}  // namespace sql_data
