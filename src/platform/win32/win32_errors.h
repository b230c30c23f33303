// Turns a Win32 error code into the platform's exception, with the system's own reason in the
// text (FormatMessageW, without its trailing line break).
#pragma once

#include <windows.h>

#include <string>

namespace platform::win32 {

// The system's description of an error code, e.g. "The system cannot find the file specified."
std::string error_text(DWORD error_code);

// Whether the code says another program holds the file (a sharing or lock violation), rather
// than refusing rights.
inline bool is_in_use(DWORD error_code) {
    return error_code == ERROR_SHARING_VIOLATION || error_code == ERROR_LOCK_VIOLATION;
}

// Throws PermissionError for refused access and files in use, FileExistsError for an existing
// target, OsError otherwise.
[[noreturn]] void throw_os_error(const std::string& context, DWORD error_code);

// The same for the calling thread's last error.
[[noreturn]] void throw_last_error(const std::string& context);

}  // namespace platform::win32
