// UTF-8 <-> UTF-16 conversion; see win32_text.h.
#include "platform/win32/win32_text.h"

#include <windows.h>

#include <limits>

#include "platform/errors.h"

namespace platform::win32 {
namespace {

int checked_length(std::size_t size, std::string_view what) {
    if (size > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        throw OsError("cannot convert " + std::string(what) + ": the text is too long");
    }
    return static_cast<int>(size);
}

std::string utf8_from(std::wstring_view wide, DWORD flags) {
    if (wide.empty()) {
        return {};
    }
    const int wide_length = checked_length(wide.size(), "text");
    const int length = ::WideCharToMultiByte(CP_UTF8, flags, wide.data(), wide_length, nullptr, 0,
                                             nullptr, nullptr);
    if (length <= 0) {
        return {};
    }
    std::string utf8(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, flags, wide.data(), wide_length, utf8.data(), length, nullptr,
                          nullptr);
    return utf8;
}

}  // namespace

std::wstring to_wide(std::string_view utf8, std::string_view what) {
    if (utf8.empty()) {
        return {};
    }
    const int utf8_length = checked_length(utf8.size(), what);
    const int length =
        ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), utf8_length, nullptr, 0);
    if (length <= 0) {
        throw OsError("cannot use " + std::string(what) + ": it is not valid UTF-8 text");
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), utf8_length, wide.data(),
                          length);
    return wide;
}

std::string to_utf8(std::wstring_view wide, std::string_view what) {
    std::string utf8 = utf8_from(wide, WC_ERR_INVALID_CHARS);
    if (utf8.empty() && !wide.empty()) {
        throw OsError("cannot use " + std::string(what) + " '" + to_utf8_lossy(wide) +
                      "': it is not valid UTF-16 text");
    }
    return utf8;
}

std::string to_utf8_lossy(std::wstring_view wide) {
    return utf8_from(wide, 0);
}

}  // namespace platform::win32
