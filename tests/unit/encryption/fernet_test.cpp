// Fernet against the published vectors (tests/fixtures/fernet), plus the parts the vectors do
// not reach: the current-time path, token sizes and the key text.
#include "encryption/fernet.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <map>

#include "encryption/base64url.h"
#include "encryption/encryption_error.h"

namespace encryption {
namespace {

using testing::HasSubstr;
using testing::ThrowsMessage;

// A 44-character text with one '=' decodes to 32 bytes, the size a Fernet key must have.
constexpr std::string_view KEY = "cw_0x689RpI-jtRR7oE8h_eQsKImvJapLeSbXpwF4e4=";

// Throws rather than returning an empty array, so a missing or empty fixture fails the test
// instead of leaving a loop that checks nothing.
nlohmann::json load_vectors(const std::string& name) {
    const std::string path = std::string(INSTALLER_FIXTURES_DIR) + "/fernet/" + name;
    std::ifstream file(path);
    if (!file) {
        throw std::runtime_error("cannot open " + path);
    }
    const auto vectors = nlohmann::json::parse(file);
    if (!vectors.is_array() || vectors.empty()) {
        throw std::runtime_error(path + " holds no vectors");
    }
    return vectors;
}

std::vector<std::uint8_t> bytes_of(std::string_view text) {
    return {text.begin(), text.end()};
}

TEST(Fernet, GeneratesEveryPublishedToken) {
    // The vector's own time and IV make the output deterministic, so it must equal the published
    // token character for character.
    for (const auto& vector : load_vectors("generate.json")) {
        SCOPED_TRACE(vector.at("desc").get<std::string>());
        const Fernet fernet(vector.at("secret").get<std::string>());
        const std::chrono::sys_seconds now{std::chrono::seconds{vector.at("now").get<long long>()}};
        const auto iv = vector.at("iv").get<FernetIv>();
        EXPECT_EQ(fernet.encrypt(bytes_of(vector.at("src").get<std::string>()), now, iv),
                  vector.at("token").get<std::string>());
    }
}

TEST(Fernet, DecryptsEveryPublishedTokenWithoutAgeLimit) {
    // generate.json is read back too; decrypt takes no time, so tokens of any age must be
    // accepted.
    for (const auto& file : {"decrypt.json", "generate.json"}) {
        for (const auto& vector : load_vectors(file)) {
            SCOPED_TRACE(vector.at("desc").get<std::string>());
            const Fernet fernet(vector.at("secret").get<std::string>());
            EXPECT_EQ(fernet.decrypt(vector.at("token").get<std::string>()),
                      bytes_of(vector.at("src").get<std::string>()));
        }
    }
}

TEST(Fernet, RefusesEveryInvalidTokenNamingTheCause) {
    // Structure is checked before the signature and the signature before the padding, so
    // each token must be refused for its own fault.
    const std::map<std::string, std::string> causes = {
        {"incorrect mac", "signature does not match"},
        {"too short", "too short"},
        {"invalid base64", "not valid base64url"},
        {"payload size not multiple of block size", "16-byte blocks"},
        {"payload padding error", "padding"},
        {"incorrect IV (causes padding error)", "padding"},
        {"invalid non-urlsafe characters in b64", "outside the alphabet"},
        {"wrong version byte", "version byte 0x81"},
        {"token made with another key", "signature does not match"},
        {"trailing characters after b64 padding", "not valid base64url"},
        {"invalid characters in b64", "outside the alphabet"},
    };
    // A vector whose desc has no entry in the map stops the test, so each vector added to the
    // fixture needs its expected cause listed here.
    for (const auto& vector : load_vectors("invalid.json")) {
        const auto desc = vector.at("desc").get<std::string>();
        SCOPED_TRACE(desc);
        const Fernet fernet(vector.at("secret").get<std::string>());
        const auto cause = causes.find(desc);
        ASSERT_NE(cause, causes.end()) << "no expected cause listed for this vector";
        EXPECT_THAT([&] { fernet.decrypt(vector.at("token").get<std::string>()); },
                    ThrowsMessage<EncryptionError>(testing::AllOf(
                        testing::StartsWith("invalid Fernet token: "), HasSubstr(cause->second))));
    }
}

TEST(Fernet, StampsTokensWithTheCurrentTimeAndARandomIv) {
    const Fernet fernet(KEY);
    // The stamp has whole seconds, so both bounds are floored to seconds before comparing.
    const auto before = std::chrono::system_clock::now();
    const auto first = base64url_decode(fernet.encrypt(bytes_of("same text")));
    const auto second = base64url_decode(fernet.encrypt(bytes_of("same text")));
    const auto after = std::chrono::system_clock::now();

    // The decoded token holds the version at byte 0, the big-endian timestamp in bytes 1 to 8 and
    // the IV in bytes 9 to 24; this reads the timestamp most significant byte first.
    std::uint64_t stamp = 0;
    for (std::size_t i = 1; i <= 8; ++i) {
        stamp = (stamp << 8) | first[i];
    }
    const auto seconds = [](auto time) {
        return std::chrono::floor<std::chrono::seconds>(time).time_since_epoch().count();
    };
    EXPECT_GE(static_cast<long long>(stamp), seconds(before));
    EXPECT_LE(static_cast<long long>(stamp), seconds(after));
    // Compares the 16 IV bytes of both tokens; equal IVs would mean the IV is not drawn anew for
    // each call.
    EXPECT_FALSE(std::equal(first.begin() + 9, first.begin() + 25, second.begin() + 9))
        << "two tokens share an IV";
}

TEST(Fernet, TokenLengthFollowsThePaddedPlaintext) {
    const Fernet fernet(KEY);
    // Size is 1 + 8 + 16 + padded ciphertext + 32, and padding adds at least one byte: 16 bytes of
    // text take 32 of ciphertext, 89 bytes in all, 30 groups, 120 characters; 32 take 48, 105
    // bytes, 140.
    const std::pair<std::size_t, std::size_t> cases[] = {{0, 100},  {1, 100},  {15, 100},
                                                         {16, 120}, {31, 120}, {32, 140}};
    for (const auto& [plaintext_size, token_size] : cases) {
        SCOPED_TRACE(plaintext_size);
        const std::vector<std::uint8_t> plaintext(plaintext_size, 'x');
        const auto token = fernet.encrypt(plaintext);
        EXPECT_EQ(token.size(), token_size);
        EXPECT_EQ(fernet.decrypt(token), plaintext);
    }
}

TEST(Fernet, RefusesKeyTextThatIsNot32Base64UrlBytes) {
    // The 43-character key lacks its '=' so its length is no multiple of 4; 24 characters decode
    // to 16 bytes and 48 to 36, both refused by length.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", "got 0 bytes"},
        {"cw_0x689RpI-jtRR7oE8h_eQsKImvJapLeSbXpwF4e4", "not valid base64url"},
        {"cw/0x689RpI+jtRR7oE8h/eQsKImvJapLeSbXpwF4e4=", "outside the alphabet"},
        {"AAAAAAAAAAAAAAAAAAAAAA==", "got 16 bytes"},
        {"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", "got 36 bytes"},
    };
    for (const auto& [key_text, reason] : cases) {
        SCOPED_TRACE(key_text);
        // The braces build a temporary, so the throw must come from the constructor itself.
        EXPECT_THAT([&] { Fernet{key_text}; },
                    ThrowsMessage<EncryptionError>(
                        testing::AllOf(testing::StartsWith("Fernet key: "), HasSubstr(reason))));
    }
}

}  // namespace
}  // namespace encryption
