// Turns an errno value into the platform's exception, with the OS's own reason in the text.
#pragma once

#include <string>

namespace platform::posix {

// Throws PermissionError for access refusals, FileInUseError for busy files, FileExistsError for an existing
// target, OsError otherwise.
[[noreturn]] void throw_os_error(const std::string& context, int error_number);

}  // namespace platform::posix
