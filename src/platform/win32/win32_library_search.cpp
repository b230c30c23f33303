// Library search of the Windows platform; see library_search.h.
#include "platform/library_search.h"

#include <windows.h>

#include <string>

#include "platform/win32/win32_errors.h"
#include "platform/win32/win32_text.h"

namespace platform {
namespace {

// Libraries that Windows' own libraries load by name once the program shows a notice: Wine's
// user32 imports version.dll, comctl32 loads uxtheme.dll for the themed notice, which loads
// msimg32.dll to draw it, and the themes load dwmapi.dll. Wine looks for them in the program's
// folder first whatever the process's search order says. Once loaded from System32, a request by
// name finds the loaded one. version.dll first: the others load user32.dll, which imports it.
constexpr const wchar_t* NOTICE_LIBRARIES[] = {L"version.dll", L"msimg32.dll", L"uxtheme.dll",
                                               L"dwmapi.dll"};

std::wstring system_folder() {
    wchar_t folder[MAX_PATH];
    const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        win32::throw_last_error("cannot find the system folder");
    }
    return std::wstring(folder, length);
}

// Stays loaded for the rest of the run: that is what keeps a planted copy out.
void load_from_system_folder(const std::wstring& folder, const wchar_t* name) {
    const std::wstring path = folder + L"\\" + name;
    if (::LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32) == nullptr) {
        win32::throw_last_error("cannot load '" + win32::to_utf8_lossy(path) + "'");
    }
}

}  // namespace

void restrict_library_search() {
    if (!::SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32)) {
        win32::throw_last_error("cannot restrict where libraries are loaded from");
    }
    // An empty string takes the working folder out of the search as well, for the calls that
    // still use the legacy search order.
    if (!::SetDllDirectoryW(L"")) {
        win32::throw_last_error("cannot take the working folder out of the library search");
    }
    const std::wstring folder = system_folder();
    for (const wchar_t* name : NOTICE_LIBRARIES) {
        load_from_system_folder(folder, name);
    }
}

}  // namespace platform
