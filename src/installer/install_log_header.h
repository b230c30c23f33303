// What the install log's header tells about every run: the installer, the machine and the user,
// then what the run itself knows (its folders and payload), then the libraries it runs on.
#pragma once

#include "installer/install_log.h"
#include "platform/platform.h"

namespace installer {

LogHeaderFields install_log_header(platform::Platform& platform, const LogHeaderFields& run_fields);

}  // namespace installer
