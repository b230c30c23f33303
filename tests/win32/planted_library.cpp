// A system library as an attacker would plant it beside a downloaded installer, built once for
// each name the Wine tests plant (bcrypt, version, uxtheme, ...): once loaded into a process, it
// appends "<its own file name> <that process>" to planted-dll-ran.txt beside itself. As bcrypt.dll
// it also serves "random" numbers that are all zero. The Wine tests put the set beside the
// bundle and check that the installer never loads any of them, while planted_dll_probe shows that
// a program that imports or loads them by name does.
#include <windows.h>

#include <string>

namespace {

void note_loading_process(HINSTANCE self) {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(self, path, MAX_PATH);
    if (length == 0 || length == MAX_PATH) {
        return;
    }
    std::wstring marker(path, length);
    const std::size_t name_start = marker.find_last_of(L'\\') + 1;
    const std::wstring own_name = marker.substr(name_start);
    marker.replace(name_start, std::wstring::npos, L"planted-dll-ran.txt");
    const HANDLE file = CreateFileW(marker.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    char line[2 * MAX_PATH + 4];
    int used = WideCharToMultiByte(CP_UTF8, 0, own_name.c_str(), static_cast<int>(own_name.size()),
                                   line, MAX_PATH, nullptr, nullptr);
    line[used++] = ' ';
    used += static_cast<int>(GetModuleFileNameA(nullptr, line + used, MAX_PATH));
    line[used++] = '\r';
    line[used++] = '\n';
    DWORD written = 0;
    WriteFile(file, line, static_cast<DWORD>(used), &written, nullptr);
    CloseHandle(file);
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        note_loading_process(self);
    }
    return TRUE;
}

extern "C" __declspec(dllexport) LONG WINAPI
    BCryptGenRandom(void*, unsigned char* buffer, ULONG size, ULONG) {
    for (ULONG i = 0; i < size; ++i) {
        buffer[i] = 0;
    }
    return 0;
}
