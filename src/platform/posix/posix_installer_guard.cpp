// The POSIX stand-in's installer guard; see posix_installer_guard.h.
#include "platform/posix/posix_installer_guard.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/path_text.h"
#include "platform/posix/posix_errors.h"
#include "platform/posix/posix_file_descriptor.h"
#include "platform/posix/posix_file_identity.h"
#include "platform/posix/posix_platform.h"

namespace platform {
namespace {

using posix::FileDescriptor;

class LockFileGuard final : public InstallerGuard {
  public:
    LockFileGuard(std::string path, std::unique_ptr<FileDescriptor> lock)
        : path_(std::move(path)), lock_(std::move(lock)) {}

    // The name goes while the lock is still held, and the lock with the descriptor right after;
    // whoever opened the file meanwhile sees, once locked, that the name no longer leads to it.
    ~LockFileGuard() override { ::unlink(path_.c_str()); }

  private:
    std::string path_;
    std::unique_ptr<FileDescriptor> lock_;
};

}  // namespace

std::unique_ptr<InstallerGuard> posix::try_lock_installer_guard(const std::string& folder,
                                                                std::string_view name) {
    check_installer_guard_name(name);
    const std::string path = join_path(folder, "." + std::string(name) + ".lock");
    const std::string context = "cannot lock '" + path + "'";
    while (true) {
        // Read-only is enough for flock, and close-on-exec keeps the lock from the programs the
        // installer starts: a product the setup program launches would hold it long after the
        // run. A symbolic link put in its place is refused rather than followed.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        const int open_error = errno;
        auto lock = std::make_unique<FileDescriptor>(fd);
        if (lock->get() < 0) {
            posix::throw_os_error(context, open_error);
        }
        if (::flock(lock->get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK) {
                return nullptr;
            }
            posix::throw_os_error(context, errno);
        }
        // A holder that ended between our open and our lock removed the name.
        if (posix::still_named(lock->get(), path, context)) {
            return std::make_unique<LockFileGuard>(path, std::move(lock));
        }
    }
}

std::unique_ptr<InstallerGuard> PosixPlatform::try_acquire_installer_guard(std::string_view name) {
    // Made when missing, as the run would make it moments later anyway: the lock needs a place,
    // and a folder that cannot be made stops the run here with its reason, before anything else.
    const std::string folder = program_files_folder();
    create_directories(folder);
    return posix::try_lock_installer_guard(folder, name);
}

}  // namespace platform
