// Append-only files of the Windows platform: each append is written with WriteFile straight to
// the system, so a process ended at any moment loses nothing it appended.
#include <windows.h>

#include "platform/win32/win32_errors.h"
#include "platform/win32/win32_file_io.h"
#include "platform/win32/win32_handles.h"
#include "platform/win32/win32_platform.h"

namespace platform {
namespace {

class Win32AppendOnlyFile final : public AppendOnlyFile {
  public:
    Win32AppendOnlyFile(win32::UniqueHandle file, std::string path)
        : file_(std::move(file)), path_(std::move(path)) {}

    void append(std::string_view text) override {
        win32::write_all(file_.get(), text.data(), text.size(), "cannot write '" + path_ + "'");
    }

  private:
    win32::UniqueHandle file_;
    std::string path_;
};

}  // namespace

std::unique_ptr<AppendOnlyFile> Win32Platform::create_append_only_file(const std::string& path) {
    const std::string context = "cannot create '" + path + "'";
    // CREATE_NEW refuses an existing name, a link included; others may read the file (support,
    // while the installer still runs) but not write or delete it.
    win32::UniqueHandle file(::CreateFileW(win32::wide_path(path).c_str(), FILE_APPEND_DATA,
                                           FILE_SHARE_READ, nullptr, CREATE_NEW,
                                           FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        win32::throw_last_error(context);
    }
    return std::make_unique<Win32AppendOnlyFile>(std::move(file), path);
}

}  // namespace platform
