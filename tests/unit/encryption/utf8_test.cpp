// UTF-8 validation: well-formed text passes, every kind of ill-formed sequence is caught.
#include "encryption/utf8.h"

#include <gtest/gtest.h>

namespace encryption {
namespace {

// Covers the empty string, mixed multi-byte text and the boundary sequences listed. SCOPED_TRACE
// reports which input failed, so one bad entry does not hide the others.
TEST(Utf8, AcceptsWellFormedText) {
    for (const std::string_view text : {"", "plain ASCII", "Ñandú — 測試 ✅", "\xF0\x90\x80\x80",
                                        "\xF4\x8F\xBF\xBF", "\xEE\x80\x80"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(is_valid_utf8(text));
    }
}

// Each case pairs ill-formed bytes with the reason it is wrong, and SCOPED_TRACE reports that
// reason on failure. Every entry must be rejected on its own, including a sequence cut short at
// the very end of the text.
TEST(Utf8, RefusesIllFormedSequences) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"\x80", "stray continuation byte"},
        {"a\xC3", "truncated two-byte sequence"},
        {"\xC3(", "lead byte without continuation"},
        {"\xC0\xAF", "overlong two-byte form"},
        {"\xE0\x80\xAF", "overlong three-byte form"},
        {"\xED\xA0\x80", "UTF-16 surrogate"},
        {"\xE2\x82", "truncated three-byte sequence"},
        {"\xF0\x80\x80\xAF", "overlong four-byte form"},
        {"\xF4\x90\x80\x80", "above U+10FFFF"},
        {"\xF5\x80\x80\x80", "invalid lead byte"},
        {"\xFF", "invalid byte"},
    };
    for (const auto& [bytes, why] : cases) {
        SCOPED_TRACE(why);
        EXPECT_FALSE(is_valid_utf8(bytes));
    }
}

}  // namespace
}  // namespace encryption
