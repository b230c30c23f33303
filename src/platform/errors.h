// Errors raised by the platform layer. what() names the operation, the path and the OS's own
// reason, e.g. "cannot copy '/opt/Kelmora/sqldiff.exe': No such file or directory".
#pragma once

#include <stdexcept>
#include <string>

namespace platform {

class OsError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Access refused or the file is in use by another process; callers may retry.
class PermissionError : public OsError {
  public:
    using OsError::OsError;
};

// The target of a copy or move already exists; nothing was replaced. Callers looking for a free
// name try the next one.
class FileExistsError : public OsError {
  public:
    using OsError::OsError;
};

}  // namespace platform
