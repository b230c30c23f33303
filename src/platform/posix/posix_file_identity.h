// Which file a descriptor or a name leads to: the device and inode, whichever name (hard link,
// symbolic link) it was reached through. The copy uses it to recognise a file copied onto itself,
// the installer guard and the unpack folders' locks to see that what they locked still carries
// its name.
#pragma once

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "platform/posix/posix_errors.h"

namespace platform::posix {

// The status of an opened file; throws with `context` when the OS cannot tell it.
inline struct stat opened_file_status(int fd, const std::string& context) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        throw_os_error(context, errno);
    }
    return status;
}

inline bool same_file(const struct stat& one, const struct stat& other) {
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// Whether path itself (not what a link there leads to) still names the opened file: whoever
// held it may have removed it between our open and our lock, and a newcomer may already hold
// another file under that name.
inline bool still_named(int fd, const std::string& path, const std::string& context) {
    const struct stat opened = opened_file_status(fd, context);
    struct stat named {};
    if (::lstat(path.c_str(), &named) != 0) {
        if (errno == ENOENT) {
            return false;
        }
        throw_os_error(context, errno);
    }
    return same_file(opened, named);
}

}  // namespace platform::posix
