// The version of the SQLite library the data layer runs on, for the install log.
#pragma once

#include <string>

namespace sql_data {

// e.g. "3.46.1".
std::string sqlite_version();

}  // namespace sql_data
