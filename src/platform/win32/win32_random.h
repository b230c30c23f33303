// Random bytes from the system's preferred generator (BCryptGenRandom).
#pragma once

#include <cstddef>

namespace platform::win32 {

void fill_random(void* buffer, std::size_t size);

}  // namespace platform::win32
