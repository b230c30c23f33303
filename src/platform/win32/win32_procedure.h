// Functions looked up by name in a system library at run time: one the program does not import
// at start (bcrypt.dll's, loaded from System32 only), one the SDK does not declare (ntdll's
// RtlGetVersion), or one that not every system has (kernel32's private namespaces).
#pragma once

#include <windows.h>

#include <string>

#include "platform/win32/win32_errors.h"

namespace platform::win32 {

// The function `name` of `library`, as a pointer of type Function; null when the library is null
// or does not export the name.
template <typename Function>
Function try_find_procedure(HMODULE library, const char* name) {
    const FARPROC found = library != nullptr ? ::GetProcAddress(library, name) : nullptr;
    // Through void (*)(): the one function type any other may be cast from without a warning.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(found));
}

// The same, but throws OsError with `context` when the function is not there.
template <typename Function>
Function find_procedure(HMODULE library, const char* name, const std::string& context) {
    const Function found = try_find_procedure<Function>(library, name);
    if (found == nullptr) {
        throw_last_error(context);
    }
    return found;
}

}  // namespace platform::win32
