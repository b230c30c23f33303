// Turns an errno value into the platform's exception, with the OS's own reason in the text.
#pragma once

#include <cerrno>
#include <string>

namespace platform::posix {

// Whether errno says another program holds the file (busy), rather than refusing rights.
inline bool is_in_use(int error_number) {
    return error_number == EBUSY || error_number == ETXTBSY;
}

// Throws PermissionError for access refusals, FileInUseError for busy files, FileExistsError for an
// existing target, OsError otherwise.
[[noreturn]] void throw_os_error(const std::string& context, int error_number);

}  // namespace platform::posix
