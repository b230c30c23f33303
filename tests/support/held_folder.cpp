// A folder held as a live run holds its unpack folder; see held_folder.h.
#include "held_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

namespace test_support {

HeldFolder::HeldFolder(const std::string& path) {
    std::filesystem::create_directories(path);
    fd_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0 || ::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        throw std::runtime_error("cannot hold test folder " + path);
    }
}

HeldFolder::~HeldFolder() {
    ::close(fd_);
}

}  // namespace test_support
