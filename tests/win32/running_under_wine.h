// Whether the Windows tests run under Wine, which leaves some of Windows' security unenforced
// (access lists, integrity labels, token owners): the checks of those are skipped there.
#pragma once

#include <windows.h>

inline bool running_under_wine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}
