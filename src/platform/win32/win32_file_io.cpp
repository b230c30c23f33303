// Files the Windows platform works on by handle; see win32_file_io.h. Copies stream the source in
// chunks, flush the target to disk, and leave a target that is the source itself untouched; a
// copy to a new file is written under a hidden name beside its target and renamed into place.
#include "platform/win32/win32_file_io.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "platform/path_text.h"
#include "platform/temporary_names.h"
#include "platform/win32/win32_errors.h"
#include "platform/win32/win32_random.h"
#include "platform/win32/win32_text.h"

namespace platform::win32 {
namespace {

constexpr DWORD COPY_CHUNK_SIZE = 1 << 20;
// How often a new random staging name is drawn when the one before was taken.
constexpr int MOST_NAME_DRAWS = 16;

// Streams the source's contents into an already opened, empty target.
void copy_contents(HANDLE source, HANDLE target, const std::string& context) {
    std::vector<char> buffer(COPY_CHUNK_SIZE);
    while (const std::size_t got = read_some(source, buffer.data(), buffer.size(), context)) {
        write_all(target, buffer.data(), got, context);
    }
    if (!::FlushFileBuffers(target)) {
        throw_last_error(context);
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
        throw_last_error(context);
    }
    return FileIdentity{information.dwVolumeSerialNumber, information.nFileIndexHigh,
                        information.nFileIndexLow};
}

// True when `path` names the file already opened as `source`. Opened for its attributes only,
// which needs no write access and does not clash with the source's sharing mode; a name that
// cannot be opened so is no file yet, or one the copy itself will report on.
bool names_opened_file(const std::wstring& path, HANDLE source, const std::string& context) {
    UniqueHandle named(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return named.valid() && identity_of(named.get(), context) == identity_of(source, context);
}

}  // namespace

std::wstring wide_path(const std::string& path) {
    return to_wide(path, "path '" + path + "'");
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

}  // namespace platform::win32
