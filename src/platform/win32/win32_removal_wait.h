// Deleting a file or folder that another program holds for a moment. On Windows that is
// ordinary: a virus scanner or the search indexer opens every new file it sees, often without
// sharing deletion, and a file deleted while such a program still has it open stays listed, so
// its folder is not empty yet. Both clear by themselves once that program lets go.
#pragma once

#include <windows.h>

#include <functional>

#include "platform/platform.h"

namespace platform::win32 {

// The pauses of one removal (a file, or a folder with everything in it), shared by every
// deletion it makes, so that the whole removal waits a bounded time however many names hold it
// up.
class RemovalWait {
  public:
    explicit RemovalWait(Platform& platform) : platform_(platform) {}

    // Calls `deletion` (DeleteFileW or RemoveDirectoryW of one name) until it succeeds, fails
    // for a reason that does not clear by itself, or this removal's wait is used up, pausing
    // between the attempts. Clears by itself: another program holds the name open (a sharing or
    // lock violation), or a folder still lists a file deleted while open (not empty).
    // ERROR_SUCCESS, or the error of the last attempt.
    DWORD error_of(const std::function<BOOL()>& deletion);

  private:
    Platform& platform_;
    int pauses_ = 0;
};

}  // namespace platform::win32
