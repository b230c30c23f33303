// The platform implementation of the operating system the program was built for.
#pragma once

#include <memory>

#include "platform/platform.h"

namespace platform {

std::unique_ptr<Platform> make_os_platform();

}  // namespace platform
