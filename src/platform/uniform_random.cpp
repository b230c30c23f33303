// Uniform integers in a range; see uniform_random.h.
#include "platform/uniform_random.h"

#include <limits>

#include "platform/errors.h"

namespace platform {

std::uint64_t uniform_in_range(std::uint64_t low, std::uint64_t high,
                               const std::function<std::uint64_t()>& next_word) {
    if (low > high) {
        throw OsError("cannot draw a random number: empty range");
    }
    constexpr std::uint64_t WORD_MAX = std::numeric_limits<std::uint64_t>::max();
    const std::uint64_t span = high - low;
    if (span == WORD_MAX) {
        return next_word();
    }
    // Rejection sampling: words in the top partial block would favour the low values, so they
    // are drawn again.
    const std::uint64_t range = span + 1;
    const std::uint64_t limit = WORD_MAX - WORD_MAX % range;
    while (true) {
        const std::uint64_t word = next_word();
        if (word < limit) {
            return low + word % range;
        }
    }
}

}  // namespace platform
