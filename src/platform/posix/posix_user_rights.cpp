// The POSIX stand-in for impersonating the signed-in user: run as root, the installer takes on
// the file-system identity and the groups of the user who owns the roaming application data
// folder. The raw system calls change the calling thread alone (glibc would hand setgroups to
// every thread), which is what impersonation does on Windows.
#include <grp.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/path_text.h"
#include "platform/posix/posix_errors.h"
#include "platform/posix/posix_platform.h"

namespace platform {
namespace {

// How deep this thread is in act_as_signed_in_user: only the outermost scope switches.
thread_local int acting_depth = 0;

// The owner of `folder`, or of its nearest existing parent: a data folder not made yet belongs
// to whoever owns the place it will be made in. The entry itself is asked, never what a link
// leads to: whoever planted a link there is who the run must not outreach.
struct stat owner_of(std::string folder, const std::string& context) {
    struct stat status {};
    while (::lstat(folder.c_str(), &status) != 0) {
        const int error = errno;
        const std::string parent = parent_path(folder);
        if (error != ENOENT || parent.empty() || parent == folder) {
            posix::throw_os_error(context, error);
        }
        folder = parent;
    }
    return status;
}

// The user's groups as the system lists them; just the folder's group when the user is not
// listed (a bare uid, as containers often have).
std::vector<gid_t> groups_of(uid_t uid, gid_t gid) {
    const passwd* user = ::getpwuid(uid);
    if (user == nullptr) {
        return {gid};
    }
    int count = 16;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    while (::getgrouplist(user->pw_name, user->pw_gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<std::size_t>(count));
    }
    groups.resize(static_cast<std::size_t>(count));
    return groups;
}

std::vector<gid_t> current_groups(const std::string& context) {
    const int count = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(static_cast<std::size_t>(count < 0 ? 0 : count));
    if (count < 0 || ::getgroups(count, groups.data()) != count) {
        posix::throw_os_error(context, errno);
    }
    return groups;
}

void set_thread_groups(const std::vector<gid_t>& groups, const std::string& context) {
    if (::syscall(SYS_setgroups, groups.size(), groups.data()) != 0) {
        posix::throw_os_error(context, errno);
    }
}

// setfsuid and setfsgid report no error; asking again tells whether the change took.
void set_file_system_ids(uid_t uid, gid_t gid, const std::string& context) {
    ::setfsgid(gid);
    ::setfsuid(uid);
    if (static_cast<uid_t>(::setfsuid(uid)) != uid || static_cast<gid_t>(::setfsgid(gid)) != gid) {
        posix::throw_os_error(context, EPERM);
    }
}

class FileSystemIdentity final : public UserRights {
  public:
    explicit FileSystemIdentity(const std::string& folder) {
        ++acting_depth;
        if (acting_depth > 1 || ::geteuid() != 0) {
            return;
        }
        try {
            const std::string context = "cannot act as the user who owns '" + folder + "'";
            const struct stat owner = owner_of(folder, context);
            if (owner.st_uid == 0) {
                return;
            }
            own_groups_ = current_groups(context);
            set_thread_groups(groups_of(owner.st_uid, owner.st_gid), context);
            switched_ = true;
            set_file_system_ids(owner.st_uid, owner.st_gid, context);
        } catch (...) {
            restore();
            --acting_depth;
            throw;
        }
    }

    ~FileSystemIdentity() override {
        restore();
        --acting_depth;
    }

  private:
    // Root's identity first, which brings back its file capabilities; the groups then need them.
    // Failing here would leave the thread with the user's reach only, never with more.
    void restore() noexcept {
        if (!switched_) {
            return;
        }
        ::setfsuid(0);
        ::setfsgid(::getegid());
        ::syscall(SYS_setgroups, own_groups_.size(), own_groups_.data());
    }

    std::vector<gid_t> own_groups_;
    bool switched_ = false;
};

}  // namespace

std::unique_ptr<UserRights> PosixPlatform::act_as_signed_in_user() {
    return std::make_unique<FileSystemIdentity>(roaming_app_data_folder());
}

}  // namespace platform
