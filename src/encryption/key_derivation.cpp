// Key derivation with OpenSSL's PKCS5_PBKDF2_HMAC.
#include "encryption/key_derivation.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <climits>

#include "encryption/base64url.h"
#include "encryption/encryption_error.h"
#include "encryption/openssl_error.h"

namespace encryption {
namespace {

// OpenSSL's PBKDF2 takes int lengths, so this narrows a size_t and throws EncryptionError naming
// `what` for anything above INT_MAX instead of letting the cast wrap to a wrong or negative
// length.
int checked_int(std::size_t value, const char* what) {
    if (value > static_cast<std::size_t>(INT_MAX)) {
        throw EncryptionError(std::string("PBKDF2-HMAC-SHA-256: ") + what + " is too long");
    }
    return static_cast<int>(value);
}

}  // namespace

std::vector<std::uint8_t> pbkdf2_hmac_sha256(std::string_view password, std::string_view salt,
                                             int iterations, std::size_t length) {
    // Counts of zero or below are refused here, before OpenSSL is called.
    if (iterations < 1) {
        throw EncryptionError("PBKDF2-HMAC-SHA-256: iteration count must be at least 1");
    }
    std::vector<std::uint8_t> key(length);
    if (PKCS5_PBKDF2_HMAC(password.data(), checked_int(password.size(), "password"),
                          reinterpret_cast<const unsigned char*>(salt.data()),
                          checked_int(salt.size(), "salt"), iterations, EVP_sha256(),
                          checked_int(length, "key length"), key.data()) != 1) {
        throw_openssl_error("PBKDF2-HMAC-SHA-256");
    }
    return key;
}

std::string derive_fernet_key(std::string_view master_pin, std::string_view salt) {
    // These are 32 derived bytes, which base64url encodes into the 44-character key text that
    // Fernet's constructor expects.
    auto key = pbkdf2_hmac_sha256(master_pin, salt, FERNET_KEY_ITERATIONS, FERNET_KEY_BYTES);
    std::string key_text = base64url_encode(key);
    // The raw key bytes are wiped once encoded, so only the text form outlives this call.
    OPENSSL_cleanse(key.data(), key.size());
    return key_text;
}

}  // namespace encryption
