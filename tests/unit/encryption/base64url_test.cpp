// Base64url: the RFC 4648 vectors, the URL-safe alphabet, and strict refusal of every text
// that is not the one canonical encoding of some bytes.
#include "encryption/base64url.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "encryption/encryption_error.h"

namespace encryption {
namespace {

// One byte per char, so the RFC texts become their exact byte values.
std::vector<std::uint8_t> bytes_of(std::string_view text) {
    return {text.begin(), text.end()};
}

TEST(Base64Url, EncodesAndDecodesTheRfc4648Vectors) {
    const std::pair<std::string_view, std::string_view> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    // The vectors cover each remainder of the length mod 3: a full group without padding, one byte
    // with two '=', two bytes with one '='.
    for (const auto& [plain, encoded] : vectors) {
        SCOPED_TRACE(plain);
        EXPECT_EQ(base64url_encode(bytes_of(plain)), encoded);
        EXPECT_EQ(base64url_decode(encoded), bytes_of(plain));
    }
}

TEST(Base64Url, UsesTheUrlSafeAlphabet) {
    // The bits 111110 111110 111111 111111 give the values 62, 62, 63, 63, the two letters where
    // the URL-safe alphabet differs from standard base64.
    const std::vector<std::uint8_t> bytes = {0xFB, 0xEF, 0xFF};
    EXPECT_EQ(base64url_encode(bytes), "--__");
    EXPECT_EQ(base64url_decode("--__"), bytes);
}

TEST(Base64Url, RoundTripsEveryByteValue) {
    std::vector<std::uint8_t> bytes(256);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(i);
    }
    // Dropping 0 to 4 leading bytes gives lengths 256 down to 252, which cover every remainder mod
    // 3 and so every padding case.
    for (std::size_t length = 0; length <= 4; ++length) {
        const std::vector<std::uint8_t> slice(bytes.begin() + length, bytes.end());
        EXPECT_EQ(base64url_decode(base64url_encode(slice)), slice);
    }
}

TEST(Base64Url, RefusesAnythingButTheCanonicalPaddedForm) {
    // For the unused-bits cases: in "Zh==" the 'h' leaves bits 0001 after the one decoded byte
    // where "Zg==" leaves 0000, and in "Zm9=" the '9' leaves 01 where a canonical text needs 00.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"Zg", "not a multiple of 4"},
        {"Zg=", "not a multiple of 4"},
        {"Zm9vYg", "not a multiple of 4"},
        {"Z===", "padding before the end"},
        {"====", "padding before the end"},
        {"Zg==Zg==", "padding before the end"},
        {"Zh==", "unused bits"},
        {"Zm9=", "unused bits"},
        {"Zm+v", "'+' at offset 2 is outside the alphabet"},
        {"Zm/v", "'/' at offset 2 is outside the alphabet"},
        {"Zm9v\n   ", "byte 0x0A at offset 4"},
        {" Zm9", "byte 0x20 at offset 0"},
        {std::string_view("Zm\0v", 4), "byte 0x00 at offset 2"},
    };
    // Each reason is matched as a substring, so the error must name its fault and, for a stray
    // byte, its value and offset.
    for (const auto& [text, reason] : cases) {
        SCOPED_TRACE(text);
        // The lambda discards the result; only the type of the throw and its message matter.
        EXPECT_THAT([&] { base64url_decode(text); },
                    testing::ThrowsMessage<EncryptionError>(testing::HasSubstr(reason)));
    }
}

}  // namespace
}  // namespace encryption
