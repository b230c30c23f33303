// Immutable files through the file system's inode flags; see immutable_file.h.
#include "immutable_file.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <utility>

namespace test_support {

ImmutableFile::ImmutableFile(std::string path) : path_(std::move(path)) {
    set(true);
}

// Clearing does nothing unless an earlier set succeeded. A failed open or ioctl returns silently,
// leaving active_ unchanged.
void ImmutableFile::set(bool immutable) {
    if (!immutable && !active_) {
        return;
    }
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
        flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        const bool changed = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        // After setting, active_ is true only on success. After clearing, it stays true only if
        // clearing failed.
        active_ = immutable ? changed : !changed;
    }
    ::close(fd);
}

}  // namespace test_support
