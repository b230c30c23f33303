// Copies that either stand whole under their new name or leave nothing behind there.
#pragma once

#include <string>

#include "platform/platform.h"

namespace installer {

// Copies under a fresh temporary name beside the target, then moves the copy into place: a
// failed or interrupted copy never leaves a partial file that would pass for a database or a
// backup, and a file that appears under the target's name meanwhile is not replaced.
void copy_into_new_file(platform::Platform& platform, const std::string& from,
                        const std::string& to);

}  // namespace installer
