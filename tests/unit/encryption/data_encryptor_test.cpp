// DataEncryptor: tokens of the PIN-derived key, the empty-text and empty-PIN rules, and the
// "Error al desencriptar: " failures.
#include "encryption/data_encryptor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

#include "encryption/encryption_error.h"
#include "encryption/fernet.h"
#include "encryption/key_derivation.h"

namespace encryption {
namespace {

using testing::StartsWith;
using testing::ThrowsMessage;

// The same PIN and salt as the hashlib-checked vector in the key derivation test.
constexpr std::string_view SALT = "development-only-kdf-salt27";
constexpr std::string_view PIN = "1234";
// Listed in value order, so a character's index is its 6-bit value, which the one-character test
// relies on.
constexpr std::string_view BASE64_URL_ALPHABET =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::vector<std::uint8_t> bytes_of(std::string_view text) {
    return {text.begin(), text.end()};
}

class DataEncryptorTest : public testing::Test {
  protected:
    // One derivation for the whole suite: each costs 100000 HMAC rounds.
    static void SetUpTestSuite() { encryptor_.emplace(PIN, SALT); }
    static void TearDownTestSuite() { encryptor_.reset(); }
    // Valid only between SetUpTestSuite and TearDownTestSuite, since it dereferences the optional.
    static const DataEncryptor& encryptor() { return *encryptor_; }
    // A Fernet built straight from the derived key lets tests make tokens with a chosen time and
    // IV that DataEncryptor must still read; the static local is built once.
    static const Fernet& same_key() {
        static const Fernet fernet(derive_fernet_key(PIN, SALT));
        return fernet;
    }

  private:
    // Static so that all tests of the suite share the one costly derivation.
    static inline std::optional<DataEncryptor> encryptor_;
};

TEST_F(DataEncryptorTest, EightDigitPinBecomesA100CharacterBase64UrlToken) {
    const auto token = encryptor().encrypt("12345678");
    // Eight bytes pad to one 16-byte block: 1 version + 8 time + 16 IV + 16 ciphertext + 32
    // signature = 73 bytes, which base64url writes as 25 groups, 100 characters.
    EXPECT_EQ(token.size(), 100U);
    const auto data_end = token.find_first_not_of(BASE64_URL_ALPHABET);
    ASSERT_NE(data_end, std::string::npos);
    // 73 bytes leave a remainder of 1 mod 3, so the token must end in exactly two '=' with every
    // earlier character in the alphabet.
    EXPECT_EQ(token.substr(data_end), "==");
    EXPECT_EQ(encryptor().decrypt(token), "12345678");
}

TEST_F(DataEncryptorTest, EncryptingTwiceGivesDifferentTokensThatBothDecrypt) {
    const auto first = encryptor().encrypt("12345678");
    const auto second = encryptor().encrypt("12345678");
    // Equal text and key still give different tokens, since each encryption stamps its own time
    // and IV.
    EXPECT_NE(first, second);
    EXPECT_EQ(encryptor().decrypt(first), "12345678");
    EXPECT_EQ(encryptor().decrypt(second), "12345678");
}

TEST_F(DataEncryptorTest, NonAsciiTextRoundTrips) {
    // Mixes two-, three- and four-byte UTF-8 characters, so the text must survive as bytes and
    // pass the UTF-8 check on the way back.
    const std::string text = "Ñandú — 測試 ✅ 🙂";
    EXPECT_EQ(encryptor().decrypt(encryptor().encrypt(text)), text);
}

TEST_F(DataEncryptorTest, EmptyTextPassesThroughBothWays) {
    // Empty text gives an empty string, not a token, and decrypt turns an empty string back into
    // empty text.
    EXPECT_EQ(encryptor().encrypt(""), "");
    EXPECT_EQ(encryptor().decrypt(""), "");
}

TEST_F(DataEncryptorTest, TokensOfTheSameKeyAreReadWhateverTheirAge) {
    // A fixed IV, so only the timestamp differs between the three tokens.
    const FernetIv iv{};
    // From zero to a value past the signed 32-bit range: decrypt must apply no age limit.
    for (const long long seconds : {0LL, 499162800LL, 4102444800LL}) {
        SCOPED_TRACE(seconds);
        const auto token = same_key().encrypt(
            bytes_of("87654321"), std::chrono::sys_seconds{std::chrono::seconds{seconds}}, iv);
        EXPECT_EQ(encryptor().decrypt(token), "87654321");
    }
}

TEST_F(DataEncryptorTest, TokenOfAnotherPinIsRefused) {
    // Same salt, another PIN, so the derived key differs and the signature check refuses the
    // token.
    const DataEncryptor other(std::string_view("12345678"), SALT);
    const auto token = other.encrypt("secret");
    EXPECT_THAT([&] { encryptor().decrypt(token); },
                ThrowsMessage<EncryptionError>(StartsWith("Error al desencriptar: ")));
}

TEST_F(DataEncryptorTest, TokenWithAnyOneCharacterChangedIsRefused) {
    // Flipping the lowest bit of a character's 6-bit value reaches every bit of the token,
    // including the unused bits before the padding that a lax decoder would ignore.
    const auto token = encryptor().encrypt("12345678");
    // The trailing '=' characters are outside the alphabet and are replaced by 'A', which breaks
    // the padding instead.
    for (std::size_t i = 0; i < token.size(); ++i) {
        std::string altered = token;
        const auto value = BASE64_URL_ALPHABET.find(token[i]);
        altered[i] = value == std::string_view::npos ? 'A' : BASE64_URL_ALPHABET[value ^ 1];
        SCOPED_TRACE("character " + std::to_string(i) + ": " + altered);
        EXPECT_THAT([&] { encryptor().decrypt(altered); },
                    ThrowsMessage<EncryptionError>(StartsWith("Error al desencriptar: ")));
    }
}

TEST_F(DataEncryptorTest, RefusalsCarryTheCause) {
    // 0xC3 opens a two-byte UTF-8 sequence but 0x28 is not a continuation byte, so the token is
    // valid Fernet yet its plaintext fails the UTF-8 check.
    const auto not_utf8 = same_key().encrypt(bytes_of("\xC3\x28"));
    const std::pair<std::string, std::string> cases[] = {
        {"not a token", "not valid base64url"},
        {not_utf8, "not valid UTF-8"},
    };
    // Each cause must follow the shared prefix, so the refusal keeps the underlying reason.
    for (const auto& [token, cause] : cases) {
        SCOPED_TRACE(token);
        EXPECT_THAT([&] { encryptor().decrypt(token); },
                    ThrowsMessage<EncryptionError>(testing::AllOf(
                        StartsWith("Error al desencriptar: "), testing::HasSubstr(cause))));
    }
}

// A plain TEST needs no shared encryptor; the message must match exactly, not just by prefix.
TEST(DataEncryptor, EmptyPinIsRefused) {
    EXPECT_THAT([] { DataEncryptor(std::string_view(""), SALT); },
                ThrowsMessage<EncryptionError>(testing::Eq("Master PIN not found")));
}

}  // namespace
}  // namespace encryption
