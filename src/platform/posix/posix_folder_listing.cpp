// Folder listing of the POSIX stand-in: each entry as it is in itself, links never followed.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/posix/posix_errors.h"
#include "platform/posix/posix_platform.h"

namespace platform {
namespace {

struct CloseFolder {
    void operator()(DIR* folder) const { ::closedir(folder); }
};

EntryKind kind_of_mode(mode_t mode) {
    if (S_ISREG(mode)) {
        return EntryKind::file;
    }
    if (S_ISDIR(mode)) {
        return EntryKind::folder;
    }
    return S_ISLNK(mode) ? EntryKind::link : EntryKind::other;
}

// What the entry is, as the folder tells it or, where the file system leaves that open, as the
// entry's own status says; nothing when it vanished meanwhile.
std::optional<EntryKind> kind_of(DIR* folder, const dirent& entry, const std::string& context) {
    switch (entry.d_type) {
        case DT_REG:
            return EntryKind::file;
        case DT_DIR:
            return EntryKind::folder;
        case DT_LNK:
            return EntryKind::link;
        case DT_UNKNOWN:
            break;
        default:
            return EntryKind::other;
    }
    struct stat status {};
    if (::fstatat(::dirfd(folder), entry.d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) {
            return std::nullopt;
        }
        posix::throw_os_error(context, errno);
    }
    return kind_of_mode(status.st_mode);
}

}  // namespace

std::vector<FolderEntry> PosixPlatform::list_folder(const std::string& path) {
    const std::string context = "cannot list '" + path + "'";
    const std::unique_ptr<DIR, CloseFolder> folder(::opendir(path.c_str()));
    if (!folder) {
        posix::throw_os_error(context, errno);
    }
    std::vector<FolderEntry> entries;
    while (true) {
        errno = 0;
        const dirent* entry = ::readdir(folder.get());
        if (entry == nullptr) {
            if (errno != 0) {
                posix::throw_os_error(context, errno);
            }
            return entries;
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        if (const auto kind = kind_of(folder.get(), *entry, context)) {
            entries.push_back(FolderEntry{std::string(name), *kind});
        }
    }
}

}  // namespace platform
