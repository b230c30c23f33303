// Files held open for checking and copying on Windows: opened sharing reading only, so that while
// the handle is held no other open for writing or deleting succeeds, and the file can be neither
// changed nor renamed nor replaced; or, for a file this process keeps still by its own lock,
// sharing writing with the handle that lock needs. Each operation starts again at the file's
// first byte.
#include <windows.h>

#include <vector>

#include "platform/win32/win32_errors.h"
#include "platform/win32/win32_file_io.h"
#include "platform/win32/win32_handles.h"
#include "platform/win32/win32_platform.h"

namespace platform {
namespace {

constexpr std::size_t READ_CHUNK_SIZE = 1 << 16;

class Win32HeldFile final : public HeldFile {
  public:
    Win32HeldFile(win32::UniqueHandle file, std::string path)
        : file_(std::move(file)), path_(std::move(path)) {}

    void read_all(const std::function<void(std::string_view)>& consume) override {
        const std::string context = "cannot read '" + path_ + "'";
        rewind(context);
        std::vector<char> buffer(READ_CHUNK_SIZE);
        while (const std::size_t got =
                   win32::read_some(file_.get(), buffer.data(), buffer.size(), context)) {
            consume(std::string_view(buffer.data(), got));
        }
    }

    void copy_file(const std::string& to) override {
        const std::string context = copy_context(to);
        rewind(context);
        win32::copy_file(file_.get(), to, context);
    }

    void copy_to_new_file(const std::string& to) override {
        const std::string context = copy_context(to);
        rewind(context);
        win32::copy_to_new_file(file_.get(), to, context);
    }

  private:
    std::string copy_context(const std::string& to) const {
        return "cannot copy '" + path_ + "' to '" + to + "'";
    }

    void rewind(const std::string& context) {
        if (!::SetFilePointerEx(file_.get(), LARGE_INTEGER{}, nullptr, FILE_BEGIN)) {
            win32::throw_last_error(context);
        }
    }

    win32::UniqueHandle file_;
    std::string path_;
};

}  // namespace

std::unique_ptr<HeldFile> Win32Platform::open_denying_writes(const std::string& path) {
    // Shared for reading alone: other readers, the system starting the program among them, may
    // open it; an open for writing or deleting fails with a sharing violation while this handle
    // lives, and so does one that was already open for writing when this one is asked for.
    return std::make_unique<Win32HeldFile>(
        win32::open_for_reading(win32::wide_path(path), "cannot open '" + path + "'"), path);
}

std::unique_ptr<HeldFile> Win32Platform::open_sharing_writes(const std::string& path) {
    const std::string context = "cannot open '" + path + "'";
    // Shared for writing too: this process's own handle that writes to the file (its database
    // lock's connection) is open already, and a deny-write open would fail on it.
    win32::UniqueHandle file(::CreateFileW(win32::wide_path(path).c_str(), GENERIC_READ,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                           OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.valid()) {
        win32::throw_last_error(context);
    }
    return std::make_unique<Win32HeldFile>(std::move(file), path);
}

}  // namespace platform
