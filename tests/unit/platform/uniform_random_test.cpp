// Uniform integers in a range: the words of the top partial block are drawn again.
#include <gtest/gtest.h>

#include <deque>
#include <limits>

#include "platform/errors.h"
#include "platform/uniform_random.h"

namespace {

constexpr std::uint64_t WORD_MAX = std::numeric_limits<std::uint64_t>::max();

// Serves the given words in order and counts how many were drawn.
struct ScriptedWords {
    std::deque<std::uint64_t> words;
    int drawn = 0;
    std::uint64_t operator()() {
        // Counted before the word is read, so drawn tells how many words uniform_in_range asked
        // for, rejected ones included.
        ++drawn;
        const std::uint64_t word = words.front();
        words.pop_front();
        return word;
    }
};

// range is 90000000 and limit is the largest multiple of it not above WORD_MAX. The cases expect a
// word w below limit to give low + w % range: 0 gives low and limit - 1 gives high. In the third
// case limit and WORD_MAX are drawn again before 7 gives low + 7, three draws in all.
TEST(UniformInRange, RejectsTheTopPartialBlockAndMapsTheRestOntoTheRange) {
    constexpr std::uint64_t low = 10000000;
    constexpr std::uint64_t high = 99999999;
    constexpr std::uint64_t range = high - low + 1;
    constexpr std::uint64_t limit = WORD_MAX - WORD_MAX % range;
    struct Case {
        const char* name;
        std::deque<std::uint64_t> words;
        std::uint64_t expected;
        int drawn;
    };
    const Case cases[] = {
        {"lowest word gives the low end", {0}, low, 1},
        {"last accepted word gives the high end", {limit - 1}, high, 1},
        {"words at or above the limit are drawn again", {limit, WORD_MAX, 7}, low + 7, 3},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // std::ref makes uniform_in_range draw from this very object, so source.drawn counts its
        // draws.
        ScriptedWords source{test.words};
        EXPECT_EQ(platform::uniform_in_range(low, high, std::ref(source)), test.expected);
        EXPECT_EQ(source.drawn, test.drawn);
    }
}

// 0 to WORD_MAX spans every word, so WORD_MAX comes back as drawn, and a one-value range gives
// that value whatever the word. Low above high throws OsError before any word is taken, because
// the empty source has nothing to serve.
TEST(UniformInRange, EdgeRanges) {
    ScriptedWords whole{{WORD_MAX}};
    EXPECT_EQ(platform::uniform_in_range(0, WORD_MAX, std::ref(whole)), WORD_MAX);
    ScriptedWords single{{123456}};
    EXPECT_EQ(platform::uniform_in_range(42, 42, std::ref(single)), 42u);
    ScriptedWords unused{{}};
    EXPECT_THROW(platform::uniform_in_range(5, 4, std::ref(unused)), platform::OsError);
}

}  // namespace
