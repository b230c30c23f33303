// Files held open for checking and copying in the POSIX stand-in. POSIX cannot deny other
// writers; holding the descriptor at least keeps the opened file itself, whatever its name is
// pointed at meanwhile, and keeps this process's own locks on it until the holder ends. Each
// operation starts again at the file's first byte.
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/posix/posix_errors.h"
#include "platform/posix/posix_file_descriptor.h"
#include "platform/posix/posix_file_io.h"
#include "platform/posix/posix_platform.h"

namespace platform {
namespace {

constexpr std::size_t READ_CHUNK_SIZE = 1 << 16;

class PosixHeldFile final : public HeldFile {
  public:
    PosixHeldFile(int fd, std::string path) : file_(fd), path_(std::move(path)) {}

    void read_all(const std::function<void(std::string_view)>& consume) override {
        const std::string context = "cannot read '" + path_ + "'";
        rewind(context);
        std::vector<char> buffer(READ_CHUNK_SIZE);
        while (const std::size_t got =
                   posix::read_some(file_.get(), buffer.data(), buffer.size(), context)) {
            consume(std::string_view(buffer.data(), got));
        }
    }

    void copy_file(const std::string& to) override {
        const std::string context = copy_context(to);
        rewind(context);
        posix::copy_file(file_.get(), to, context);
    }

    void copy_to_new_file(const std::string& to) override {
        const std::string context = copy_context(to);
        rewind(context);
        posix::copy_to_new_file(file_.get(), to, context);
    }

  private:
    std::string copy_context(const std::string& to) const {
        return "cannot copy '" + path_ + "' to '" + to + "'";
    }

    void rewind(const std::string& context) {
        if (::lseek(file_.get(), 0, SEEK_SET) != 0) {
            posix::throw_os_error(context, errno);
        }
    }

    posix::FileDescriptor file_;
    std::string path_;
};

}  // namespace

std::unique_ptr<HeldFile> PosixPlatform::open_denying_writes(const std::string& path) {
    return std::make_unique<PosixHeldFile>(
        posix::open_for_reading(path, "cannot open '" + path + "'"), path);
}

// POSIX denies nobody anything: the two opens differ on Windows only.
std::unique_ptr<HeldFile> PosixPlatform::open_sharing_writes(const std::string& path) {
    return open_denying_writes(path);
}

}  // namespace platform
