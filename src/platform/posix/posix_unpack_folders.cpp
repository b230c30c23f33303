// Unpack folders of the POSIX stand-in. The installer guard is scoped to a Program Files folder,
// so runs in sandboxes of their own may share one temporary folder; each run therefore holds a
// lock (flock) on every unpack folder it made, from the moment the folder carries its name, and
// an unpack folder is removed only by whoever holds that lock. The kernel drops the lock with
// the process, so a killed run leaves its folder free for the next run to remove.
//
// A new folder exists for a moment before its maker locks it. A run removing abandoned folders
// may take the lock in that moment; the maker then fails to lock it, or finds it gone, and
// makes another one. Once the maker holds the lock nobody else can take it.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/errors.h"
#include "platform/path_text.h"
#include "platform/posix/posix_errors.h"
#include "platform/posix/posix_file_identity.h"
#include "platform/posix/posix_platform.h"
#include "platform/temporary_names.h"

namespace platform {
namespace {

using posix::FileDescriptor;

constexpr int MOST_ATTEMPTS = 16;

// The folder at path, opened and locked without waiting. Null when someone else holds the lock,
// or path no longer names the folder that was opened (it was removed, or is a link now).
// Close-on-exec: the programs the run starts must not keep its folders marked as in use long
// after the run.
std::unique_ptr<FileDescriptor> lock_folder(const std::string& path, const std::string& context) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int open_error = errno;
    auto folder = std::make_unique<FileDescriptor>(fd);
    if (folder->get() < 0) {
        if (open_error == ENOENT || open_error == ENOTDIR || open_error == ELOOP) {
            return nullptr;
        }
        posix::throw_os_error(context, open_error);
    }
    if (::flock(folder->get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            return nullptr;
        }
        posix::throw_os_error(context, errno);
    }
    if (!posix::still_named(folder->get(), path, context)) {
        return nullptr;
    }
    return folder;
}

}  // namespace

// Mode 0700 (mkdtemp) already keeps every other user out; the stand-in has no elevation to guard.
std::string PosixPlatform::create_unpack_folder() {
    const std::string temp = temp_folder();
    const std::string context = "cannot create a folder to unpack into in '" + temp + "'";
    for (int attempt = 0; attempt < MOST_ATTEMPTS; ++attempt) {
        std::string folder = join_path(temp, unpack_folder_name("XXXXXX"));
        if (::mkdtemp(folder.data()) == nullptr) {
            posix::throw_os_error(context, errno);
        }
        if (auto lock = lock_folder(folder, context)) {
            unpack_folder_locks_.push_back(std::move(lock));
            return folder;
        }
    }
    throw OsError(context + ": every new folder was taken away before it could be locked");
}

bool PosixPlatform::remove_abandoned_unpack_folder(const std::string& path) {
    const std::string context = "cannot remove folder '" + path + "'";
    if (!is_unpack_folder_name(file_name(path))) {
        return false;
    }
    struct stat named {};
    if (::lstat(path.c_str(), &named) != 0) {
        if (errno == ENOENT) {
            return false;
        }
        posix::throw_os_error(context, errno);
    }
    // Another user's folder in a shared temporary folder is not this run's to remove, even when
    // the run could.
    if (!S_ISDIR(named.st_mode) || named.st_uid != ::geteuid()) {
        return false;
    }
    const std::unique_ptr<FileDescriptor> lock = lock_folder(path, context);
    if (!lock || !posix::same_file(named, posix::opened_file_status(lock->get(), context))) {
        return false;
    }
    // Removed while the lock is held, so that no run can take the folder up meanwhile.
    remove_tree(path);
    return true;
}

}  // namespace platform
