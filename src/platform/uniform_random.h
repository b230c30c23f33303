// Uniform integers from a source of random 64-bit words, shared by every platform so that the
// rejection step that keeps each value equally likely exists once.
#pragma once

#include <cstdint>
#include <functional>

namespace platform {

// A value in [low, high], each equally likely, drawn from next_word (uniform 64-bit words).
// Throws OsError when the range is empty.
std::uint64_t uniform_in_range(std::uint64_t low, std::uint64_t high,
                               const std::function<std::uint64_t()>& next_word);

}  // namespace platform
