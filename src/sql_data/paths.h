// The three folder lookups that name the product's folders on the workstation. They neither
// create nor test the folders; each call asks the platform anew.
#pragma once

#include <string>

#include "platform/platform.h"

namespace sql_data {

// <Program Files>/<APP_NAME_SIMPLE>: the product's folder.
std::string get_program_files_folder(platform::Platform& platform);

// <roaming application data>/Kelmtemp: the data folder that holds the database.
std::string get_temp_files_folder(platform::Platform& platform);

// <roaming application data>/Kelmora: the older installation's data folder.
std::string get_old_files_folder(platform::Platform& platform);

}  // namespace sql_data
