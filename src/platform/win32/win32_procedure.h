// Functions looked up by name in a system library at run time: one the program does not import
// at start (bcrypt.dll's, loaded from System32 only), or one the SDK does not declare (ntdll's
// RtlGetVersion).
#pragma once

#include <windows.h>

#include <string>

#include "platform/win32/win32_errors.h"

namespace platform::win32 {

// The function `name` of `library`, as a pointer of type Function. Throws OsError with `context`
// when the library is null or does not export the name.
template <typename Function>
Function find_procedure(HMODULE library, const char* name, const std::string& context) {
    const FARPROC found = library != nullptr ? ::GetProcAddress(library, name) : nullptr;
    if (found == nullptr) {
        throw_last_error(context);
    }
    // Through void (*)(): the one function type any other may be cast from without a warning.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(found));
}

}  // namespace platform::win32
