// File operations of the POSIX stand-in: content-only copies in fixed-size chunks that leave a
// file copied onto itself untouched, moves that never replace a target and never leave a
// partial file behind, and replacements in one rename.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/errors.h"
#include "platform/path_text.h"
#include "platform/posix/posix_errors.h"
#include "platform/posix/posix_file_descriptor.h"
#include "platform/posix/posix_file_identity.h"
#include "platform/posix/posix_file_io.h"
#include "platform/posix/posix_platform.h"
#include "platform/temporary_names.h"

namespace platform {
namespace {

constexpr std::size_t COPY_CHUNK_SIZE = 1 << 20;

std::string in_quotes(const std::string& path) {
    return "'" + path + "'";
}

using posix::FileDescriptor;
using posix::opened_file_status;
using posix::same_file;

// Streams an opened source's contents into an already opened target.
// Lets the kernel move the bytes (no user-space buffer; a reflink where the file system can).
// False when it cannot copy between these two files at all, before any byte was written.
bool copy_in_kernel(int source_fd, int target_fd, const std::string& context) {
    bool copied_any = false;
    while (true) {
        const ssize_t copied =
            ::copy_file_range(source_fd, nullptr, target_fd, nullptr, COPY_CHUNK_SIZE, 0);
        if (copied < 0) {
            if (errno == EINTR) {
                continue;
            }
            const bool unsupported =
                errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP;
            if (unsupported && !copied_any) {
                return false;
            }
            posix::throw_os_error(context, errno);
        }
        if (copied == 0) {
            return true;
        }
        copied_any = true;
    }
}

void copy_through_buffer(int source_fd, int target_fd, const std::string& context) {
    std::vector<char> buffer(COPY_CHUNK_SIZE);
    while (const std::size_t got =
               posix::read_some(source_fd, buffer.data(), buffer.size(), context)) {
        posix::write_all(target_fd, buffer.data(), got, context);
    }
}

// Streams the source's contents into the target in fixed-size chunks and flushes them to disk:
// a backup is only reported once it would survive a power cut.
void copy_contents(int source_fd, int target_fd, const std::string& context) {
    if (!copy_in_kernel(source_fd, target_fd, context)) {
        copy_through_buffer(source_fd, target_fd, context);
    }
    if (::fsync(target_fd) != 0) {
        posix::throw_os_error(context, errno);
    }
}

}  // namespace

namespace posix {

int open_for_reading(const std::string& path, const std::string& context) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw_os_error(context, errno);
    }
    return fd;
}

std::size_t read_some(int fd, char* data, std::size_t size, const std::string& context) {
    while (true) {
        const ssize_t got = ::read(fd, data, size);
        if (got >= 0) {
            return static_cast<std::size_t>(got);
        }
        if (errno != EINTR) {
            throw_os_error(context, errno);
        }
    }
}

void write_all(int fd, const char* data, std::size_t size, const std::string& context) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw_os_error(context, errno);
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

void copy_file(int source_fd, const std::string& to, const std::string& context) {
    const struct stat source_status = opened_file_status(source_fd, context);
    // A target that is the source itself already holds the contents. Looked at before opening
    // it for writing, which a read-only or running program would refuse.
    struct stat target_status {};
    if (::stat(to.c_str(), &target_status) == 0 && same_file(source_status, target_status)) {
        return;
    }
    // Emptied only once the opened file is known not to be the source: the name may have been
    // pointed at it since it was looked at.
    FileDescriptor target(::open(to.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    if (target.get() < 0) {
        throw_os_error(context, errno);
    }
    if (same_file(source_status, opened_file_status(target.get(), context))) {
        return;
    }
    if (::ftruncate(target.get(), 0) != 0) {
        throw_os_error(context, errno);
    }
    copy_contents(source_fd, target.get(), context);
    if (target.close() != 0) {
        throw_os_error(context, errno);
    }
}

void copy_to_new_file(int source_fd, const std::string& to, const std::string& context) {
    std::string staging = join_path(parent_path(to), staging_copy_name(file_name(to), "XXXXXX"));
    FileDescriptor target(::mkostemp(staging.data(), O_CLOEXEC));
    if (target.get() < 0) {
        posix::throw_os_error(context, errno);
    }
    try {
        copy_contents(source_fd, target.get(), context);
        if (target.close() != 0) {
            throw_os_error(context, errno);
        }
        if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
            throw_os_error(context, errno);
        }
    } catch (...) {
        ::unlink(staging.c_str());
        throw;
    }
}

}  // namespace posix

bool PosixPlatform::exists(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0) {
        return true;
    }
    if (errno == ENOENT || errno == ENOTDIR) {
        return false;
    }
    posix::throw_os_error("cannot tell whether " + in_quotes(path) + " exists", errno);
}

std::uint64_t PosixPlatform::file_size(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        posix::throw_os_error("cannot read the size of " + in_quotes(path), errno);
    }
    return static_cast<std::uint64_t>(info.st_size);
}

std::string PosixPlatform::read_file_start(const std::string& path, std::size_t count) {
    const std::string context = "cannot read " + in_quotes(path);
    FileDescriptor file(posix::open_for_reading(path, context));
    std::string bytes(count, '\0');
    std::size_t got = 0;
    while (got < count) {
        const std::size_t read =
            posix::read_some(file.get(), bytes.data() + got, count - got, context);
        if (read == 0) {
            break;
        }
        got += read;
    }
    bytes.resize(got);
    return bytes;
}

void PosixPlatform::create_directories(const std::string& path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error) {
        posix::throw_os_error("cannot create folder " + in_quotes(path), error.value());
    }
}

std::string PosixPlatform::final_path(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                         &std::free);
    if (!resolved) {
        posix::throw_os_error("cannot resolve " + in_quotes(path), errno);
    }
    return resolved.get();
}

void PosixPlatform::copy_file(const std::string& from, const std::string& to) {
    const std::string context = "cannot copy " + in_quotes(from) + " to " + in_quotes(to);
    // The source is opened first: a missing source must not truncate an existing target.
    FileDescriptor source(posix::open_for_reading(from, context));
    posix::copy_file(source.get(), to, context);
}

void PosixPlatform::copy_to_new_file(const std::string& from, const std::string& to) {
    const std::string context = "cannot copy " + in_quotes(from) + " to " + in_quotes(to);
    FileDescriptor source(posix::open_for_reading(from, context));
    posix::copy_to_new_file(source.get(), to, context);
}

void PosixPlatform::move_file(const std::string& from, const std::string& to) {
    const std::string context = "cannot move " + in_quotes(from) + " to " + in_quotes(to);
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return;
    }
    const int rename_error = errno;
    if (rename_error != EXDEV) {
        posix::throw_os_error(context, rename_error);
    }
    // Across volumes: the source is deleted only once the copy stands whole under its name, and
    // no longer held open by the copy.
    {
        FileDescriptor source(posix::open_for_reading(from, context));
        posix::copy_to_new_file(source.get(), to, context);
    }
    if (::unlink(from.c_str()) != 0) {
        const int unlink_error = errno;
        ::unlink(to.c_str());
        posix::throw_os_error(context, unlink_error);
    }
}

void PosixPlatform::replace_file(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) {
        posix::throw_os_error("cannot replace " + in_quotes(to) + " with " + in_quotes(from),
                              errno);
    }
}

void PosixPlatform::remove_file(const std::string& path) {
    if (::unlink(path.c_str()) != 0) {
        posix::throw_os_error("cannot delete " + in_quotes(path), errno);
    }
}

void PosixPlatform::remove_tree(const std::string& path) {
    std::error_code error;
    std::filesystem::remove_all(path, error);
    if (error) {
        posix::throw_os_error("cannot remove folder " + in_quotes(path), error.value());
    }
}

std::string PosixPlatform::temp_folder() {
    const char* base = std::getenv("TMPDIR");
    return base != nullptr && *base != '\0' ? base : "/tmp";
}

std::string PosixPlatform::create_private_temp_folder() {
    std::string pattern = join_path(temp_folder(), "installer-XXXXXX");
    // mkdtemp picks an unguessable name and creates the folder with mode 0700.
    if (::mkdtemp(pattern.data()) == nullptr) {
        posix::throw_os_error("cannot create a private temporary folder " + in_quotes(pattern),
                              errno);
    }
    return pattern;
}

}  // namespace platform
