// Folders, console, notices, clock and random numbers of the Windows platform.
#include "platform/win32/win32_platform.h"

#include <windows.h>
// shlobj.h needs the types of windows.h first.
#include <shlobj.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/errors.h"
#include "platform/os_platform.h"
#include "platform/uniform_random.h"
#include "platform/win32/win32_errors.h"
#include "platform/win32/win32_random.h"
#include "platform/win32/win32_text.h"

namespace platform {
namespace {

std::string without_trailing_separator(std::string path) {
    while (path.size() > 3 && (path.back() == '\\' || path.back() == '/')) {
        path.pop_back();
    }
    return path;
}

// The current location of a shell folder (following redirection). A failed lookup is an error:
// a bare relative name would otherwise be resolved against the working directory.
std::string shell_folder(int csidl, const char* description) {
    wchar_t buffer[MAX_PATH] = {};
    const HRESULT result = ::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buffer);
    const std::string context = std::string("cannot find the ") + description + " folder";
    if (FAILED(result)) {
        win32::throw_os_error(context, static_cast<DWORD>(result));
    }
    if (buffer[0] == L'\0') {
        throw OsError(context + ": the system returned an empty path");
    }
    return without_trailing_separator(
        win32::to_utf8(buffer, std::string("the ") + description + " folder"));
}

// Calls a Win32 function that fills a caller-sized UTF-16 buffer, growing it until it fits.
template <typename Fill>
std::wstring grown_buffer(Fill fill, const std::string& context) {
    std::wstring buffer(MAX_PATH, L'\0');
    while (true) {
        const DWORD length = fill(buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            win32::throw_last_error(context);
        }
        if (length < buffer.size()) {
            buffer.resize(length);
            return buffer;
        }
        buffer.resize(std::max<std::size_t>(buffer.size() * 2, length + 1));
    }
}

// Shows the box and waits for the operator. Nothing once the operator dismissed it; else the
// OS's error code of the box that could not be shown.
std::optional<DWORD> message_box(const std::string& title, const std::string& text) {
    // The console line may be open while the notice waits; show what was written so far.
    std::fflush(stdout);
    const std::wstring wide_title = win32::to_wide(title, "the notice title");
    const std::wstring wide_text = win32::to_wide(text, "the notice text");
    // OK is the box's only button, and also what closing it answers: any other result, 0 or a
    // negative one (no display to show it on), means the operator never saw it.
    if (::MessageBoxW(nullptr, wide_text.c_str(), wide_title.c_str(), MB_OK) == IDOK) {
        return std::nullopt;
    }
    return ::GetLastError();
}

std::string notice_context(const std::string& title) {
    return "cannot show the notice '" + title + "'";
}

}  // namespace

std::unique_ptr<Platform> make_os_platform() {
    return std::make_unique<Win32Platform>();
}

Win32Platform::Win32Platform() : console_code_page_(CP_UTF8) {}

std::string Win32Platform::program_files_folder() {
    return shell_folder(CSIDL_PROGRAM_FILES, "Program Files");
}

std::string Win32Platform::roaming_app_data_folder() {
    return shell_folder(CSIDL_APPDATA, "roaming application data");
}

std::string Win32Platform::home_folder() {
    return shell_folder(CSIDL_PROFILE, "user profile");
}

std::string Win32Platform::executable_path() {
    const std::wstring path = grown_buffer(
        [](wchar_t* buffer, DWORD size) {
            const DWORD length = ::GetModuleFileNameW(nullptr, buffer, size);
            // A truncated name fills the whole buffer; report it as "too small" to grow.
            return length == size ? size : length;
        },
        "cannot find the installer's own program");
    return win32::to_utf8(path, "the installer's own path");
}

std::string Win32Platform::current_directory() {
    const std::wstring path = grown_buffer(
        [](wchar_t* buffer, DWORD size) { return ::GetCurrentDirectoryW(size, buffer); },
        "cannot read the working directory");
    return win32::to_utf8(path, "the working directory");
}

void Win32Platform::write_console(std::string_view text) {
    // A console window is given UTF-16 text whole: the C runtime hands it bytes one at a time,
    // and a character of several bytes comes out as several wrong ones ("Â©" for "©"). A pipe
    // or a file takes the UTF-8 bytes as they are.
    const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (out != nullptr && out != INVALID_HANDLE_VALUE && ::GetConsoleMode(out, &mode) != 0) {
        std::wstring wide;
        try {
            wide = win32::to_wide(text, "the console text");
        } catch (const OsError&) {
            // Not UTF-8 after all: the bytes, as a pipe would get them, rather than nothing.
            std::fwrite(text.data(), 1, text.size(), stdout);
            return;
        }
        // What went through the C runtime before comes first.
        std::fflush(stdout);
        const wchar_t* next = wide.data();
        std::size_t left = wide.size();
        while (left > 0) {
            DWORD written = 0;
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(left, 8192));
            if (::WriteConsoleW(out, next, chunk, &written, nullptr) == 0 || written == 0) {
                return;
            }
            next += written;
            left -= written;
        }
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
}

void Win32Platform::flush_console() {
    std::fflush(stdout);
}

void Win32Platform::write_error_stream(std::string_view text) {
    // Both streams may reach one console window: what the console holds comes first.
    std::fflush(stdout);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

void Win32Platform::show_notice(const std::string& title, const std::string& text) {
    if (const auto error_code = message_box(title, text)) {
        // The operator must still learn what the notice says.
        const std::string reason = win32::error_text(*error_code);
        std::fprintf(stderr, "\n%s: %s\n%s\n", notice_context(title).c_str(), reason.c_str(),
                     text.c_str());
        std::fflush(stderr);
    }
}

void Win32Platform::show_secret_notice(const std::string& title, const std::string& text) {
    if (const auto error_code = message_box(title, text)) {
        win32::throw_os_error(notice_context(title), *error_code);
    }
}

std::int64_t Win32Platform::epoch_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

LocalTime Win32Platform::local_time() {
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    return LocalTime{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

double Win32Platform::steady_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void Win32Platform::sleep(double seconds) {
    if (seconds <= 0) {
        return;
    }
    const double milliseconds =
        std::min(std::round(seconds * 1000.0), static_cast<double>(INFINITE - 1));
    ::Sleep(static_cast<DWORD>(milliseconds));
}

std::uint64_t Win32Platform::random_uniform(std::uint64_t low, std::uint64_t high) {
    return uniform_in_range(low, high, win32::random_word);
}

std::optional<std::string> Win32Platform::in_use_reason(std::int64_t os_error_code) {
    if (win32::is_in_use(static_cast<DWORD>(os_error_code))) {
        return win32::error_text(static_cast<DWORD>(os_error_code));
    }
    return std::nullopt;
}

}  // namespace platform
