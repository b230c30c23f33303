// Errors raised by the platform layer. what() names the operation, the path and the OS's own
// reason, e.g. "cannot copy '/opt/Kelmora/sqldiff.exe': No such file or directory".
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace platform {

class OsError : public std::runtime_error {
  public:
    explicit OsError(const std::string& message, std::optional<std::int64_t> code = std::nullopt)
        : std::runtime_error(message), code_(code) {}

    // The OS's own error number (errno, or a Windows error code) when the OS gave one; support
    // looks it up where the reason text is translated or vague.
    std::optional<std::int64_t> code() const noexcept { return code_; }

  private:
    std::optional<std::int64_t> code_;
};

// Access refused or the file is in use by another process; callers may retry.
class PermissionError : public OsError {
  public:
    using OsError::OsError;
};

// The refusal is another program's: it holds the file open without sharing it (Windows: a
// sharing or lock violation; POSIX: busy). Unlike a refusal of rights, it ends when that
// program lets go, so it is worth waiting for and is reported as "in use".
class FileInUseError : public PermissionError {
  public:
    using PermissionError::PermissionError;
};

// The text of a FileInUseError: says plainly that another program holds the file, and keeps the
// OS's own reason, which alone may read as a refusal of rights (Windows refuses to replace a
// running program with "Access is denied.").
inline std::string in_use_message(const std::string& context, const std::string& os_reason) {
    return context + ": the file is in use by another program (" + os_reason + ")";
}

// The target of a copy or move already exists; nothing was replaced. Callers looking for a free
// name try the next one.
class FileExistsError : public OsError {
  public:
    using OsError::OsError;
};

}  // namespace platform
