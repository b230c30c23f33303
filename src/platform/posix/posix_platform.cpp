// Folders, console, notices, clock and random numbers of the POSIX stand-in.
#include "platform/posix/posix_platform.h"

#include <pwd.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

#include "platform/errors.h"
#include "platform/os_platform.h"
#include "platform/path_text.h"
#include "platform/posix/posix_errors.h"
#include "platform/uniform_random.h"

namespace platform {
namespace {

// Treats a variable set to the empty string the same as an unset one, so "HOME=" falls through to
// the next source instead of giving an empty path.
std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return std::string(value);
}

// Trims every trailing slash but keeps a lone root: "/opt//" becomes "/opt", while "/" stays "/".
std::string without_trailing_separator(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

// Reached only when HOME is unset or empty; an account with no entry, or with an empty home, ends
// the run with OsError rather than a guessed folder.
std::string password_database_home() {
    const passwd* entry = getpwuid(getuid());
    if (entry == nullptr || entry->pw_dir == nullptr || *entry->pw_dir == '\0') {
        throw OsError(
            "cannot find the user's home folder: neither HOME nor the password database names it");
    }
    return entry->pw_dir;
}

// getrandom may fill fewer bytes than asked, so the loop advances the pointer by what arrived
// until nothing is left; a signal interruption is retried, and a size of zero returns at once.
void fill_random(void* buffer, std::size_t size) {
    auto* bytes = static_cast<unsigned char*>(buffer);
    while (size > 0) {
        const ssize_t got = getrandom(bytes, size, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            posix::throw_os_error("cannot draw random bytes", errno);
        }
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
}

// Writes the notice to stderr as a framed block and, when stdin is a terminal, waits for Enter.
// Nothing once the operator has it; else errno of the block that could not be written.
std::optional<int> framed_notice(const std::string& title, const std::string& text) {
    // The console line may be open; the notice goes to stderr, so flush stdout first to keep
    // the two streams in order on a shared terminal.
    std::fflush(stdout);
    // Each text line gets its own "│ " prefix: "a\nb" becomes "│ a" and "│ b", and a text ending
    // in a newline adds one empty framed line before the footer.
    std::string block = "\n┌─ " + title + "\n";
    std::size_t start = 0;
    while (true) {
        const auto end = text.find('\n', start);
        block += "│ " +
                 text.substr(start, end == std::string::npos ? std::string::npos : end - start) +
                 "\n";
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    block += "└─ [OK]\n";
    // Cleared first so that a short write which sets no errno reports EIO instead of a stale
    // earlier value.
    errno = 0;
    if (std::fwrite(block.data(), 1, block.size(), stderr) != block.size() ||
        std::fflush(stderr) != 0) {
        return errno != 0 ? errno : EIO;
    }
    // Waits only when a terminal is attached, so piped or scripted runs never block here; the line
    // read is discarded, and end of input also continues.
    if (isatty(STDIN_FILENO) == 1) {
        std::fputs("Press Enter to continue...", stderr);
        std::fflush(stderr);
        std::string ignored;
        std::getline(std::cin, ignored);
    }
    return std::nullopt;
}

}  // namespace

std::unique_ptr<Platform> make_os_platform() {
    return std::make_unique<PosixPlatform>();
}

std::string PosixPlatform::program_files_folder() {
    // ProgramFiles, when set and non-empty, overrides "/opt"; that folder also holds the installer
    // guard's lock file.
    return without_trailing_separator(environment("ProgramFiles").value_or("/opt"));
}

// Checks APPDATA first, then XDG_CONFIG_HOME, then "<home>/.config"; only the environment answers
// are trimmed of trailing slashes.
std::string PosixPlatform::roaming_app_data_folder() {
    if (auto app_data = environment("APPDATA")) {
        return without_trailing_separator(*app_data);
    }
    if (auto config_home = environment("XDG_CONFIG_HOME")) {
        return without_trailing_separator(*config_home);
    }
    return join_path(home_folder(), ".config");
}

std::string PosixPlatform::home_folder() {
    if (auto home = environment("HOME")) {
        return without_trailing_separator(*home);
    }
    return without_trailing_separator(password_database_home());
}

std::string PosixPlatform::executable_path() {
    std::string buffer(4096, '\0');
    // readlink writes no terminator and cuts a longer target silently at the buffer size, so the
    // returned length, not a terminator, sets the string's size.
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) {
        posix::throw_os_error("cannot find the installer's own program '/proc/self/exe'", errno);
    }
    buffer.resize(static_cast<std::size_t>(length));
    return buffer;
}

std::string PosixPlatform::current_directory() {
    std::string buffer(4096, '\0');
    if (getcwd(buffer.data(), buffer.size()) == nullptr) {
        posix::throw_os_error("cannot read the working directory", errno);
    }
    // getcwd terminates the text, so the string is cut back to the terminator from its 4096 filler
    // bytes.
    buffer.resize(std::char_traits<char>::length(buffer.c_str()));
    return buffer;
}

void PosixPlatform::write_console(std::string_view text) {
    // Buffered and unflushed; a short write is not reported here, and flush_console or
    // write_error_stream pushes the text out.
    std::fwrite(text.data(), 1, text.size(), stdout);
}

void PosixPlatform::flush_console() {
    std::fflush(stdout);
}

void PosixPlatform::write_error_stream(std::string_view text) {
    // Both streams may reach one terminal: what the console holds comes first.
    std::fflush(stdout);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

void PosixPlatform::show_notice(const std::string& title, const std::string& text) {
    // The error stream is where a notice falls back to on Windows: one that cannot be written
    // there has nowhere else to go.
    framed_notice(title, text);
}

// Unlike show_notice, a block that could not be written is raised as an error, so the caller knows
// the operator never saw it.
void PosixPlatform::show_secret_notice(const std::string& title, const std::string& text) {
    if (const auto error_number = framed_notice(title, text)) {
        posix::throw_os_error("cannot show the notice '" + title + "'", *error_number);
    }
}

std::int64_t PosixPlatform::epoch_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

LocalTime PosixPlatform::local_time() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    if (localtime_r(&now, &parts) == nullptr) {
        posix::throw_os_error("cannot read the local time", errno);
    }
    // tm_year counts from 1900 and tm_mon from zero, so a tm_year of 125 with a tm_mon of 0 gives
    // year 2025, month 1.
    return LocalTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                     parts.tm_hour,        parts.tm_min,     parts.tm_sec};
}

double PosixPlatform::steady_seconds() {
    // The steady clock's epoch is arbitrary, so only differences between two calls carry meaning.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void PosixPlatform::sleep(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

std::uint64_t PosixPlatform::random_uniform(std::uint64_t low, std::uint64_t high) {
    // The generator hands uniform_in_range a fresh 64-bit word from the kernel each time it is
    // called.
    return uniform_in_range(low, high, [] {
        std::uint64_t word = 0;
        fill_random(&word, sizeof word);
        return word;
    });
}

std::optional<std::string> PosixPlatform::in_use_reason(std::int64_t os_error_code) {
    if (posix::is_in_use(static_cast<int>(os_error_code))) {
        // Only codes that is_in_use accepts get a reason, the system's text for that error number;
        // any other code gives nothing.
        return std::strerror(static_cast<int>(os_error_code));
    }
    return std::nullopt;
}

}  // namespace platform
