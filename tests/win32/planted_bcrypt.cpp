// A bcrypt.dll as an attacker would plant it beside a downloaded installer: once loaded into a
// process, it notes that process in planted-dll-ran.txt beside itself, and it serves "random"
// numbers that are all zero. The Wine tests put it beside the bundle and check that the
// installer never loads it, while planted_dll_probe (which imports bcrypt.dll the usual way)
// shows that Wine would.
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
    marker.replace(marker.find_last_of(L'\\') + 1, std::wstring::npos, L"planted-dll-ran.txt");
    const HANDLE file = CreateFileW(marker.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    char process[MAX_PATH];
    const DWORD process_length = GetModuleFileNameA(nullptr, process, MAX_PATH);
    DWORD written = 0;
    WriteFile(file, process, process_length, &written, nullptr);
    WriteFile(file, "\r\n", 2, &written, nullptr);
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
