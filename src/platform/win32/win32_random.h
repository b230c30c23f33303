// Random bytes from the system's preferred generator (BCryptGenRandom).
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::win32 {

void fill_random(void* buffer, std::size_t size);

// One uniformly drawn 64-bit word.
std::uint64_t random_word();

}  // namespace platform::win32
