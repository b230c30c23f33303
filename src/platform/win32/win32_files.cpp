// File operations of the Windows platform on UTF-16 paths: content-only copies streamed in
// chunks into a target that is overwritten in place (and left alone when it is the source
// itself), moves that never replace a target and never leave a partial file behind,
// replacements in one rename, removals that wait a moment for a name another program holds,
// and a folder owned by the current user alone.
#include <windows.h>
// sddl.h and aclapi.h need the types of windows.h first.
#include <sddl.h>

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

#include "platform/errors.h"
#include "platform/path_text.h"
#include "platform/temporary_names.h"
#include "platform/win32/win32_errors.h"
#include "platform/win32/win32_file_io.h"
#include "platform/win32/win32_handles.h"
#include "platform/win32/win32_platform.h"
#include "platform/win32/win32_random.h"
#include "platform/win32/win32_removal_wait.h"
#include "platform/win32/win32_security_attributes.h"
#include "platform/win32/win32_text.h"

namespace platform {
namespace {

constexpr DWORD COPY_CHUNK_SIZE = 1 << 20;
// How often a new random name is drawn when the one before was taken.
constexpr int MOST_NAME_DRAWS = 16;

std::string in_quotes(const std::string& path) {
    return "'" + path + "'";
}

using win32::wide_path;

std::string random_hex(std::size_t bytes) {
    std::vector<unsigned char> random(bytes);
    win32::fill_random(random.data(), random.size());
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char byte : random) {
        hex += digits[byte >> 4];
        hex += digits[byte & 0x0F];
    }
    return hex;
}

bool is_directory(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Streams the source's contents into an already opened, empty target.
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

void copy_contents(HANDLE source, HANDLE target, const std::string& context) {
    std::vector<char> buffer(COPY_CHUNK_SIZE);
    while (const std::size_t got =
               win32::read_some(source, buffer.data(), buffer.size(), context)) {
        win32::write_all(target, buffer.data(), got, context);
    }
    if (!::FlushFileBuffers(target)) {
        win32::throw_last_error(context);
    }
}

// A file's identity on this machine: its volume and its index there, whichever name (hard link,
// symbolic link) it was opened through.
struct FileIdentity {
    DWORD volume_serial_number;
    DWORD index_high;
    DWORD index_low;
    bool operator==(const FileIdentity&) const = default;
};

FileIdentity identity_of(HANDLE file, const std::string& context) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(file, &information)) {
        win32::throw_last_error(context);
    }
    return FileIdentity{information.dwVolumeSerialNumber, information.nFileIndexHigh,
                        information.nFileIndexLow};
}

// True when `path` names the file already opened as `source`. Opened for its attributes only,
// which needs no write access and does not clash with the source's sharing mode; a name that
// cannot be opened so is no file yet, or one the copy itself will report on.
bool names_opened_file(const std::wstring& path, HANDLE source, const std::string& context) {
    win32::UniqueHandle named(::CreateFileW(
        path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return named.valid() && identity_of(named.get(), context) == identity_of(source, context);
}

}  // namespace

namespace win32 {

std::wstring wide_path(const std::string& path) {
    return to_wide(path, "path " + in_quotes(path));
}

UniqueHandle open_for_reading(const std::wstring& path, const std::string& context) {
    UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.valid()) {
        throw_last_error(context);
    }
    return file;
}

std::size_t read_some(HANDLE file, char* data, std::size_t size, const std::string& context) {
    DWORD got = 0;
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size, COPY_CHUNK_SIZE));
    if (!::ReadFile(file, data, wanted, &got, nullptr)) {
        throw_last_error(context);
    }
    return got;
}

void write_all(HANDLE file, const char* data, std::size_t size, const std::string& context) {
    while (size > 0) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, COPY_CHUNK_SIZE));
        if (!::WriteFile(file, data, chunk, &written, nullptr)) {
            throw_last_error(context);
        }
        data += written;
        size -= written;
    }
}

void copy_file(HANDLE source, const std::string& to, const std::string& context) {
    const std::wstring wide_to = wide_path(to);
    // A target that is the source itself already holds the contents. Should the name be pointed
    // at the source after this look, opening it for writing below fails: the source is open
    // without write sharing.
    if (names_opened_file(wide_to, source, context)) {
        return;
    }
    UniqueHandle target(::CreateFileW(wide_to.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!target.valid()) {
        throw_last_error(context);
    }
    // Overwritten in place: the existing file keeps its identity, attributes and security.
    if (!::SetEndOfFile(target.get())) {
        throw_last_error(context);
    }
    copy_contents(source, target.get(), context);
    if (!::CloseHandle(target.release())) {
        throw_last_error(context);
    }
}

void copy_to_new_file(HANDLE source, const std::string& to, const std::string& context) {
    const std::wstring target_path = wide_path(to);
    std::wstring staging;
    UniqueHandle target;
    // A clash with an existing name is only possible by chance; draw again a few times.
    for (int attempt = 1; !target.valid(); ++attempt) {
        staging = wide_path(
            join_path(parent_path(to), staging_copy_name(file_name(to), random_tag(random_word))));
        target.reset(::CreateFileW(staging.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_HIDDEN, nullptr));
        if (!target.valid()) {
            const DWORD error = ::GetLastError();
            if (error != ERROR_FILE_EXISTS || attempt == MOST_NAME_DRAWS) {
                throw_os_error(context, error);
            }
        }
    }
    try {
        copy_contents(source, target.get(), context);
        target.reset();
        if (!::MoveFileExW(staging.c_str(), target_path.c_str(), 0)) {
            throw_last_error(context);
        }
        ::SetFileAttributesW(target_path.c_str(), FILE_ATTRIBUTE_NORMAL);
    } catch (...) {
        target.reset();
        ::DeleteFileW(staging.c_str());
        throw;
    }
}

}  // namespace win32

namespace {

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

// A protected access list that grants the current user, and nobody else, full control of the
// object and of everything created in it.
std::wstring owner_only_descriptor(const std::string& context) {
    win32::UniqueHandle token;
    HANDLE raw_token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw_token)) {
        win32::throw_last_error(context);
    }
    token.reset(raw_token);
    DWORD size = 0;
    ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> user(size);
    if (size == 0 || !::GetTokenInformation(token.get(), TokenUser, user.data(), size, &size)) {
        win32::throw_last_error(context);
    }
    win32::LocalMemory<wchar_t*> sid_text;
    if (!::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid,
                                  sid_text.out())) {
        win32::throw_last_error(context);
    }
    return std::wstring(L"D:P(A;OICI;FA;;;") + sid_text.get() + L")";
}

// Full control for Administrators and SYSTEM only, inherited by everything created in the
// folder, and a High integrity label that forbids writing to any process below it. Programs
// the same user runs without elevation carry the user's SID but neither the Administrators
// group nor High integrity, so they cannot swap an unpacked program before it starts.
constexpr wchar_t ADMINISTRATORS_ONLY_DESCRIPTOR[] =
    L"D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)S:(ML;OICI;NW;;;HI)";

// A new folder in temp_folder, named by new_name, created with the given security.
std::string create_temp_folder(const std::string& temp_folder,
                               const std::function<std::string()>& new_name,
                               win32::SecurityAttributes& security, const std::string& context) {
    // A clash with an existing name is only possible by chance; draw again a few times.
    for (int attempt = 0; attempt < MOST_NAME_DRAWS; ++attempt) {
        const std::string folder = join_path(temp_folder, new_name());
        if (::CreateDirectoryW(wide_path(folder).c_str(), security.get())) {
            return folder;
        }
        const DWORD error = ::GetLastError();
        if (error != ERROR_ALREADY_EXISTS) {
            win32::throw_os_error(context + " " + in_quotes(folder), error);
        }
    }
    throw OsError(context + " in " + in_quotes(temp_folder) + ": every name drawn already exists");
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

std::string Win32Platform::temp_folder() {
    std::array<wchar_t, MAX_PATH + 1> base{};
    const DWORD length = ::GetTempPathW(static_cast<DWORD>(base.size()), base.data());
    if (length == 0 || length > base.size()) {
        win32::throw_last_error("cannot find the temporary folder");
    }
    std::string folder =
        win32::to_utf8(std::wstring_view(base.data(), length), "the temporary folder");
    // GetTempPathW ends the folder with a separator; no other folder lookup does.
    while (folder.size() > 3 && folder.back() == '\\') {
        folder.pop_back();
    }
    return folder;
}

std::string Win32Platform::create_private_temp_folder() {
    const std::string context = "cannot create a private temporary folder";
    win32::SecurityAttributes security(owner_only_descriptor(context), context);
    return create_temp_folder(
        temp_folder(), [] { return "installer-" + random_hex(8); }, security, context);
}

std::string Win32Platform::create_unpack_folder() {
    const std::string context = "cannot create a folder to unpack into";
    win32::SecurityAttributes security(ADMINISTRATORS_ONLY_DESCRIPTOR, context);
    const std::string folder = create_temp_folder(
        temp_folder(), [] { return unpack_folder_name(random_tag(win32::random_word)); }, security,
        context);
    unpack_folder_names_.push_back(file_name(folder));
    return folder;
}

bool Win32Platform::remove_abandoned_unpack_folder(const std::string& path) {
    // The installer guard keeps every other run out, so only this object's own folders are in
    // use. Compared by name, which carries the random tag: a path spelled otherwise that leads
    // to one of them is still recognised.
    const std::string name = file_name(path);
    if (!is_unpack_folder_name(name) ||
        std::find(unpack_folder_names_.begin(), unpack_folder_names_.end(), name) !=
            unpack_folder_names_.end()) {
        return false;
    }
    const DWORD attributes = ::GetFileAttributesW(wide_path(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            return false;
        }
        win32::throw_os_error("cannot remove folder " + in_quotes(path), error);
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return false;
    }
    remove_tree(path);
    return true;
}

}  // namespace platform
