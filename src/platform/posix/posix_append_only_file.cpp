// Append-only files of the POSIX stand-in: every append is one write(2) loop straight to the
// kernel, so a killed process loses nothing it appended.
#include <fcntl.h>

#include <cerrno>

#include "platform/posix/posix_errors.h"
#include "platform/posix/posix_file_descriptor.h"
#include "platform/posix/posix_file_io.h"
#include "platform/posix/posix_platform.h"

namespace platform {
namespace {

class PosixAppendOnlyFile final : public AppendOnlyFile {
  public:
    PosixAppendOnlyFile(int fd, std::string path) : file_(fd), path_(std::move(path)) {}

    void append(std::string_view text) override {
        posix::write_all(file_.get(), text.data(), text.size(), "cannot write '" + path_ + "'");
    }

  private:
    posix::FileDescriptor file_;
    std::string path_;
};

}  // namespace

std::unique_ptr<AppendOnlyFile> PosixPlatform::create_append_only_file(const std::string& path) {
    // O_EXCL with O_CREAT refuses an existing name, a symbolic link included, so a name planted
    // in a shared temporary folder is never written through. Readable by the user alone, as a
    // Windows profile's files are.
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        posix::throw_os_error("cannot create '" + path + "'", errno);
    }
    return std::make_unique<PosixAppendOnlyFile>(fd, path);
}

}  // namespace platform
