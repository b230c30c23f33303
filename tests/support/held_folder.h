// A folder held the way a live run holds the unpack folder it made on the POSIX stand-in: opened
// and locked (flock) until the holder is destroyed.
#pragma once

#include <string>

namespace test_support {

class HeldFolder {
  public:
    // Creates the folder (with parents) when missing, then locks it; throws when it cannot.
    explicit HeldFolder(const std::string& path);
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;
    ~HeldFolder();

  private:
    int fd_ = -1;
};

}  // namespace test_support
