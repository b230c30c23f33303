// File operations of the Windows platform on UTF-16 paths: content-only copies streamed in
// chunks into a target that is overwritten in place (and left alone when it is the source
// itself), moves that never replace a target and never leave a partial file behind,
// replacements in one rename, and removals that wait a moment for a name another program holds.
#include <windows.h>

#include "platform/errors.h"
#include "platform/path_text.h"
#include "platform/win32/win32_errors.h"
#include "platform/win32/win32_file_io.h"
#include "platform/win32/win32_handles.h"
#include "platform/win32/win32_platform.h"
#include "platform/win32/win32_removal_wait.h"

namespace platform {
namespace {

std::string in_quotes(const std::string& path) {
    return "'" + path + "'";
}

using win32::wide_path;

bool is_directory(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Windows refuses to replace or delete the file of a running program with "Access is denied.",
// the code of a refusal of rights. The rights allow the change when the file opens for deletion
// (its entries or its folder's grant it) and is not read-only; a refusal then comes from another
// program that runs from the file or maps it. A file that cannot be opened for deletion because
// another program holds it without sharing deletion is in use as well.
bool held_by_another_program(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY) != 0 ||
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return false;
    }
    const win32::UniqueHandle file(
        ::CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    return file.valid() || win32::is_in_use(::GetLastError());
}

// throw_os_error for a failed replacement or deletion of `path`, which says "in use" when an
// access refusal is another program's hold on the file rather than its rights.
[[noreturn]] void throw_change_error(const std::string& context, const std::wstring& path,
                                     DWORD error_code) {
    if (error_code == ERROR_ACCESS_DENIED && held_by_another_program(path)) {
        throw FileInUseError(in_use_message(context, win32::error_text(error_code)), error_code);
    }
    win32::throw_os_error(context, error_code);
}

void create_directory_with_parents(const std::string& path, const std::wstring& wide,
                                   const std::string& context) {
    if (::CreateDirectoryW(wide.c_str(), nullptr)) {
        return;
    }
    DWORD error = ::GetLastError();
    if (error == ERROR_ALREADY_EXISTS && is_directory(wide)) {
        return;
    }
    if (error == ERROR_PATH_NOT_FOUND) {
        const std::string parent = parent_path(path);
        if (!parent.empty() && parent != path) {
            create_directory_with_parents(parent, wide_path(parent), context);
            if (::CreateDirectoryW(wide.c_str(), nullptr)) {
                return;
            }
            error = ::GetLastError();
            if (error == ERROR_ALREADY_EXISTS && is_directory(wide)) {
                return;
            }
        }
    }
    win32::throw_os_error(context, error);
}

// Deletes a folder's contents depth first. Links to folders are removed, never followed;
// read-only files are made writable first, as a user deleting the folder would. A name another
// program holds for a moment is waited for (RemovalWait).
void remove_tree_contents(const std::wstring& folder, win32::RemovalWait& wait,
                          const std::string& context) {
    WIN32_FIND_DATAW entry{};
    const std::wstring pattern = folder + L"\\*";
    win32::FindHandle search(::FindFirstFileW(pattern.c_str(), &entry));
    if (!search.valid()) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) {
            return;
        }
        win32::throw_os_error(context, error);
    }
    do {
        const std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..") {
            continue;
        }
        const std::wstring child = folder + L"\\" + name;
        const bool directory = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        const bool link = (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
            ::SetFileAttributesW(child.c_str(), entry.dwFileAttributes &
                                                    ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
        }
        if (directory && !link) {
            remove_tree_contents(child, wait, context);
        }
        const DWORD error = wait.error_of([&] {
            return directory ? ::RemoveDirectoryW(child.c_str()) : ::DeleteFileW(child.c_str());
        });
        if (error != ERROR_SUCCESS) {
            win32::throw_os_error(context, error);
        }
    } while (::FindNextFileW(search.get(), &entry));
    const DWORD error = ::GetLastError();
    if (error != ERROR_NO_MORE_FILES) {
        win32::throw_os_error(context, error);
    }
}

}  // namespace

bool Win32Platform::exists(const std::string& path) {
    if (::GetFileAttributesW(wide_path(path).c_str()) != INVALID_FILE_ATTRIBUTES) {
        return true;
    }
    switch (const DWORD error = ::GetLastError()) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
            return false;
        default:
            win32::throw_os_error("cannot tell whether " + in_quotes(path) + " exists", error);
    }
}

std::uint64_t Win32Platform::file_size(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(wide_path(path).c_str(), GetFileExInfoStandard, &data)) {
        win32::throw_last_error("cannot read the size of " + in_quotes(path));
    }
    return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

std::string Win32Platform::read_file_start(const std::string& path, std::size_t count) {
    const std::string context = "cannot read " + in_quotes(path);
    win32::UniqueHandle file(::CreateFileW(wide_path(path).c_str(), GENERIC_READ,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        win32::throw_last_error(context);
    }
    std::string bytes(count, '\0');
    std::size_t got = 0;
    while (got < count) {
        const std::size_t read =
            win32::read_some(file.get(), bytes.data() + got, count - got, context);
        if (read == 0) {
            break;
        }
        got += read;
    }
    bytes.resize(got);
    return bytes;
}

void Win32Platform::create_directories(const std::string& path) {
    const std::string context = "cannot create folder " + in_quotes(path);
    create_directory_with_parents(path, wide_path(path), context);
}

void Win32Platform::copy_file(const std::string& from, const std::string& to) {
    const std::string context = "cannot copy " + in_quotes(from) + " to " + in_quotes(to);
    // The source is opened first: a missing source must not truncate an existing target.
    win32::UniqueHandle source = win32::open_for_reading(wide_path(from), context);
    win32::copy_file(source.get(), to, context);
}

void Win32Platform::copy_to_new_file(const std::string& from, const std::string& to) {
    const std::string context = "cannot copy " + in_quotes(from) + " to " + in_quotes(to);
    win32::UniqueHandle source = win32::open_for_reading(wide_path(from), context);
    win32::copy_to_new_file(source.get(), to, context);
}

void Win32Platform::move_file(const std::string& from, const std::string& to) {
    const std::string context = "cannot move " + in_quotes(from) + " to " + in_quotes(to);
    const std::wstring wide_from = wide_path(from);
    const std::wstring wide_to = wide_path(to);
    if (::MoveFileExW(wide_from.c_str(), wide_to.c_str(), 0)) {
        return;
    }
    const DWORD move_error = ::GetLastError();
    if (move_error != ERROR_NOT_SAME_DEVICE) {
        win32::throw_os_error(context, move_error);
    }
    // Across volumes: the source is deleted only once the copy stands whole under its name, and
    // no longer held open by the copy.
    {
        win32::UniqueHandle source = win32::open_for_reading(wide_from, context);
        win32::copy_to_new_file(source.get(), to, context);
    }
    if (!::DeleteFileW(wide_from.c_str())) {
        const DWORD delete_error = ::GetLastError();
        ::DeleteFileW(wide_to.c_str());
        win32::throw_os_error(context, delete_error);
    }
}

void Win32Platform::replace_file(const std::string& from, const std::string& to) {
    // A single rename that replaces the target, without MOVEFILE_COPY_ALLOWED so that it never
    // turns into a copy. Not ReplaceFileW: that needs the target to exist already, and one of its
    // failures leaves the target moved away from its name with the replacement not in its place.
    const std::wstring target = wide_path(to);
    if (!::MoveFileExW(wide_path(from).c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        const DWORD error_code = ::GetLastError();
        throw_change_error("cannot replace " + in_quotes(to) + " with " + in_quotes(from), target,
                           error_code);
    }
}

void Win32Platform::remove_file(const std::string& path) {
    const std::wstring wide = wide_path(path);
    win32::RemovalWait wait(*this);
    const DWORD error = wait.error_of([&] { return ::DeleteFileW(wide.c_str()); });
    if (error != ERROR_SUCCESS) {
        throw_change_error("cannot delete " + in_quotes(path), wide, error);
    }
}

void Win32Platform::remove_tree(const std::string& path) {
    const std::string context = "cannot remove folder " + in_quotes(path);
    const std::wstring wide = wide_path(path);
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            return;
        }
        win32::throw_os_error(context, error);
    }
    const bool directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    win32::RemovalWait wait(*this);
    if (directory && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        remove_tree_contents(wide, wait, context);
    }
    const DWORD error = wait.error_of(
        [&] { return directory ? ::RemoveDirectoryW(wide.c_str()) : ::DeleteFileW(wide.c_str()); });
    if (error != ERROR_SUCCESS) {
        win32::throw_os_error(context, error);
    }
}

}  // namespace platform
