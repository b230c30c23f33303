// Where a file or folder really is on Windows: the final path of a handle opened on it, with
// junctions, symbolic links and mount points resolved by the system itself.
#include <windows.h>

#include <vector>

#include "platform/win32/win32_errors.h"
#include "platform/win32/win32_file_io.h"
#include "platform/win32/win32_handles.h"
#include "platform/win32/win32_platform.h"
#include "platform/win32/win32_text.h"

namespace platform {

std::string Win32Platform::final_path(const std::string& path) {
    const std::string context = "cannot resolve '" + path + "'";
    // Backup semantics open folders too; reading attributes only, sharing everything, so that
    // asking keeps nobody from anything.
    win32::UniqueHandle handle(::CreateFileW(win32::wide_path(path).c_str(), FILE_READ_ATTRIBUTES,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                             nullptr));
    if (!handle.valid()) {
        win32::throw_last_error(context);
    }
    std::vector<wchar_t> buffer(MAX_PATH + 1);
    while (true) {
        const DWORD length = ::GetFinalPathNameByHandleW(handle.get(), buffer.data(),
                                                         static_cast<DWORD>(buffer.size()),
                                                         FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) {
            win32::throw_last_error(context);
        }
        if (length < buffer.size()) {
            return win32::to_utf8(std::wstring_view(buffer.data(), length),
                                  "the final path of '" + path + "'");
        }
        buffer.resize(length + 1);
    }
}

}  // namespace platform
