// Library search of the Windows platform; see library_search.h.
#include "platform/library_search.h"

#include <windows.h>

#include "platform/win32/win32_errors.h"

namespace platform {

void restrict_library_search() {
    if (!::SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32)) {
        win32::throw_last_error("cannot restrict where libraries are loaded from");
    }
    // An empty string takes the working folder out of the search as well, for the calls that
    // still use the legacy search order.
    if (!::SetDllDirectoryW(L"")) {
        win32::throw_last_error("cannot take the working folder out of the library search");
    }
}

}  // namespace platform
