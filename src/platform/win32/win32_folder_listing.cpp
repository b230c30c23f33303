// Folder listing of the Windows platform: each entry as it is in itself, reparse points (symbolic
// links, junctions and the like) reported as links and never followed.
#include <windows.h>

#include <string>

#include "platform/win32/win32_errors.h"
#include "platform/win32/win32_file_io.h"
#include "platform/win32/win32_handles.h"
#include "platform/win32/win32_platform.h"
#include "platform/win32/win32_text.h"

namespace platform {
namespace {

EntryKind kind_of(DWORD attributes) {
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return EntryKind::link;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return EntryKind::folder;
    }
    return (attributes & FILE_ATTRIBUTE_DEVICE) != 0 ? EntryKind::other : EntryKind::file;
}

}  // namespace

std::vector<FolderEntry> Win32Platform::list_folder(const std::string& path) {
    const std::string context = "cannot list '" + path + "'";
    const std::wstring pattern = win32::wide_path(path) + L"\\*";
    WIN32_FIND_DATAW entry{};
    win32::FindHandle search(::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry,
                                                FindExSearchNameMatch, nullptr, 0));
    std::vector<FolderEntry> entries;
    if (!search.valid()) {
        // Only a drive's root folder lacks "." and "..", and may thus have no entry at all.
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) {
            return entries;
        }
        win32::throw_os_error(context, error);
    }
    do {
        const std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..") {
            continue;
        }
        entries.push_back(FolderEntry{win32::to_utf8(name, "an entry of '" + path + "'"),
                                      kind_of(entry.dwFileAttributes)});
    } while (::FindNextFileW(search.get(), &entry));
    const DWORD error = ::GetLastError();
    if (error != ERROR_NO_MORE_FILES) {
        win32::throw_os_error(context, error);
    }
    return entries;
}

}  // namespace platform
