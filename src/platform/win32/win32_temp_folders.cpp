// The Windows platform's temporary folders: the system's own, a private folder the current user
// alone may enter, and the unpack folders that only administrators may write in, under random
// names drawn again on the rare clash.
#include <windows.h>

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

#include "platform/errors.h"
#include "platform/path_text.h"
#include "platform/temporary_names.h"
#include "platform/win32/win32_errors.h"
#include "platform/win32/win32_file_io.h"
#include "platform/win32/win32_platform.h"
#include "platform/win32/win32_random.h"
#include "platform/win32/win32_security_attributes.h"
#include "platform/win32/win32_security_descriptor.h"
#include "platform/win32/win32_text.h"

namespace platform {
namespace {

// How often a new random name is drawn when the one before was taken.
constexpr int MOST_NAME_DRAWS = 16;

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

// A new folder in temp_folder, named by new_name, created with the given security.
std::string create_temp_folder(const std::string& temp_folder,
                               const std::function<std::string()>& new_name,
                               win32::SecurityAttributes& security, const std::string& context) {
    // A clash with an existing name is only possible by chance; draw again a few times.
    for (int attempt = 0; attempt < MOST_NAME_DRAWS; ++attempt) {
        const std::string folder = join_path(temp_folder, new_name());
        if (::CreateDirectoryW(win32::wide_path(folder).c_str(), security.get())) {
            return folder;
        }
        const DWORD error = ::GetLastError();
        if (error != ERROR_ALREADY_EXISTS) {
            win32::throw_os_error(context + " '" + folder + "'", error);
        }
    }
    throw OsError(context + " in '" + temp_folder + "': every name drawn already exists");
}

}  // namespace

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
    win32::SecurityAttributes security(win32::owner_only_descriptor(context), context);
    return create_temp_folder(
        temp_folder(), [] { return "installer-" + random_hex(8); }, security, context);
}

std::string Win32Platform::create_unpack_folder() {
    const std::string context = "cannot create a folder to unpack into";
    win32::SecurityAttributes security(win32::ADMINISTRATORS_ONLY_DESCRIPTOR, context);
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
    const DWORD attributes = ::GetFileAttributesW(win32::wide_path(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            return false;
        }
        win32::throw_os_error("cannot remove folder '" + path + "'", error);
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return false;
    }
    remove_tree(path);
    return true;
}

}  // namespace platform
