// What the install log's header tells about every run: the installer, the machine and the user,
// then what the run itself knows (its folders and payload), then the libraries it runs on.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace installer {

using LogHeaderFields = std::vector<std::pair<std::string, std::string>>;

LogHeaderFields install_log_header(platform::Platform& platform, const LogHeaderFields& run_fields);

}  // namespace installer
