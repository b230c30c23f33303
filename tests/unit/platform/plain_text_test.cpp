// Joining lists and folding case, which messages and name comparisons in every layer rely on.
#include "platform/plain_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(PlainText, JoinsWithTheSeparatorBetweenEachTwoItemsOnly) {
    struct Case {
        std::vector<std::string> items;
        const char* separator;
        std::string expected;
    };
    const Case cases[] = {
        {{}, ", ", ""},
        {{"a"}, ", ", "a"},
        {{"a", "b", "c"}, ", ", "a, b, c"},
        // An empty item still takes its place between separators.
        {{"", "b"}, ", ", ", b"},
        {{"first line", "", "third line"}, "\n", "first line\n\nthird line"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::joined(c.items, c.separator), c.expected) << c.expected;
    }
}

TEST(PlainText, LowersAsciiLettersAndKeepsEveryOtherByte) {
    EXPECT_EQ(platform::ascii_lowercase("Kelmora-API.EXE"), "kelmora-api.exe");
    // UTF-8 passes through unchanged, so that no byte of a multi-byte letter is altered.
    EXPECT_EQ(platform::ascii_lowercase("ÄRZTE Ölmühle"), "Ärzte Ölmühle");
    EXPECT_EQ(platform::ascii_lowercase("[@`{"), "[@`{");
}

}  // namespace
