// Win32 error code -> platform exception; see win32_errors.h.
#include "platform/win32/win32_errors.h"

#include "platform/errors.h"
#include "platform/win32/win32_handles.h"
#include "platform/win32/win32_text.h"

namespace platform::win32 {

std::string error_text(DWORD error_code) {
    LocalMemory<wchar_t*> buffer;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and writes its address
    // into buffer's slot; the length counts characters, not bytes.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error_code, 0, reinterpret_cast<wchar_t*>(buffer.out()), 0, nullptr);
    // A code the system has no text for still yields a message, e.g. "Windows error 1234".
    if (length == 0 || buffer.get() == nullptr) {
        return "Windows error " + std::to_string(error_code);
    }
    std::wstring text(buffer.get(), length);
    // System texts end in a line break, sometimes after a space; trimming them keeps the reason at
    // the end of one line after "context: ".
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) {
        text.pop_back();
    }
    return to_utf8_lossy(text);
}

void throw_os_error(const std::string& context, DWORD error_code) {
    // Sharing and lock violations are checked before the switch, so they always become
    // FileInUseError.
    if (is_in_use(error_code)) {
        throw FileInUseError(in_use_message(context, error_text(error_code)), error_code);
    }
    const std::string message = context + ": " + error_text(error_code);
    switch (error_code) {
        case ERROR_ACCESS_DENIED:
            throw PermissionError(message, error_code);
        case ERROR_ALREADY_EXISTS:
        case ERROR_FILE_EXISTS:
            throw FileExistsError(message, error_code);
        default:
            throw OsError(message, error_code);
    }
}

void throw_last_error(const std::string& context) {
    // The last error is read at once, as the argument, before any other call can change it.
    throw_os_error(context, ::GetLastError());
}

}  // namespace platform::win32
