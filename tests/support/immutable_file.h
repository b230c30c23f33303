// A file or folder marked immutable for as long as the object lives, so that even root may only
// read it (and, for a folder, neither add nor remove entries): how the tests, which run as root,
// stand in for what a user's rights keep the installer from changing.
#pragma once

#include <string>

namespace test_support {

class ImmutableFile {
  public:
    explicit ImmutableFile(std::string path);
    ImmutableFile(const ImmutableFile&) = delete;
    ImmutableFile& operator=(const ImmutableFile&) = delete;
    ~ImmutableFile() { set(false); }

    // False when the file system or the process's rights do not allow it; callers skip then.
    bool active() const { return active_; }
    // Takes the mark away before the object ends.
    void lift() { set(false); }

  private:
    void set(bool immutable);

    std::string path_;
    bool active_ = false;
};

}  // namespace test_support
