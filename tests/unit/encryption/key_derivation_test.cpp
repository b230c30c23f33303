// Key derivation against published PBKDF2-HMAC-SHA-256 vectors and a Fernet key computed with
// an independent implementation (Python's hashlib).
#include "encryption/key_derivation.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace encryption {
namespace {

// Two lowercase hex digits per byte; digits holds both and the terminating null that snprintf
// writes.
std::string hex(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    for (const auto byte : bytes) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", byte);
        text += digits;
    }
    return text;
}

TEST(KeyDerivation, MatchesTheRfc7914Pbkdf2Vectors) {
    // 64 bytes of output span two SHA-256 blocks, so the block counter past 1 is exercised; 1 and
    // 80000 rounds test the iteration loop.
    EXPECT_EQ(hex(pbkdf2_hmac_sha256("passwd", "salt", 1, 64)),
              "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
              "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");
    EXPECT_EQ(hex(pbkdf2_hmac_sha256("Password", "NaCl", 80000, 64)),
              "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
              "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d");
}

TEST(KeyDerivation, FernetKeyIsTheBase64UrlOf100000Rounds) {
    // hashlib.pbkdf2_hmac("sha256", pin.encode(), salt, 100000, 32), base64url-encoded.
    EXPECT_EQ(derive_fernet_key("1234", "development-only-kdf-salt27"),
              "Zd4EFXM-VTBS9kbYOuWKocbT7VIoWFDU6qg0gcYUKxY=");
    // The literal is split so the hex escape ends before '1'; in one literal, \x91 would take the
    // 1 as a further hex digit. The PIN's non-ASCII bytes are fed as given.
    EXPECT_EQ(derive_fernet_key("\xC3\x91"
                                "1",
                                "development-only-kdf-salt27"),
              "Zw6Kk2rXPngXI0VYBIdINbsLL_fwcndl33VTP6AiBj8=");
}

}  // namespace
}  // namespace encryption
