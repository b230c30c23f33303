// Fernet token creation and verification on OpenSSL's EVP interfaces.
#include "encryption/fernet.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <memory>

#include "encryption/base64url.h"
#include "encryption/encryption_error.h"
#include "encryption/openssl_error.h"

namespace encryption {
namespace {

// A token is laid out as a version byte, an 8-byte big-endian timestamp, a 16-byte IV, the
// ciphertext and a 32-byte HMAC; HEADER_SIZE is 1 + 8 + 16 = 25.
constexpr std::uint8_t TOKEN_VERSION = 0x80;
constexpr std::size_t VERSION_SIZE = 1;
constexpr std::size_t TIMESTAMP_SIZE = 8;
constexpr std::size_t IV_SIZE = 16;
constexpr std::size_t CIPHER_BLOCK_SIZE = 16;
constexpr std::size_t MAC_SIZE = 32;
constexpr std::size_t HEADER_SIZE = VERSION_SIZE + TIMESTAMP_SIZE + IV_SIZE;
// Even an empty plaintext is padded to one full block.
constexpr std::size_t MINIMUM_TOKEN_SIZE = HEADER_SIZE + CIPHER_BLOCK_SIZE + MAC_SIZE;

struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

// Throws rather than returning null, so callers can use the context without checking it.
CipherContext new_cipher_context() {
    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context) {
        throw_openssl_error("creating an AES-128-CBC context");
    }
    return context;
}

[[noreturn]] void refuse_token(const std::string& reason) {
    throw EncryptionError("invalid Fernet token: " + reason);
}

// One-shot HMAC-SHA-256 with the 16-byte signing key; a reported length other than 32 is treated
// like an OpenSSL failure.
std::array<std::uint8_t, MAC_SIZE> hmac_sha256(std::span<const std::uint8_t, 16> key,
                                               std::span<const std::uint8_t> data) {
    std::array<std::uint8_t, MAC_SIZE> mac{};
    std::size_t mac_length = 0;
    if (EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA256", nullptr, key.data(), key.size(), data.data(),
                  data.size(), mac.data(), mac.size(), &mac_length) == nullptr ||
        mac_length != mac.size()) {
        throw_openssl_error("HMAC-SHA-256");
    }
    return mac;
}

int checked_int_length(std::size_t length) {
    // OpenSSL counts bytes in int, and encryption may add up to one block of padding, so the limit
    // keeps 16 bytes of room below INT_MAX.
    if (length > static_cast<std::size_t>(INT_MAX) - CIPHER_BLOCK_SIZE) {
        throw EncryptionError("Fernet: " + std::to_string(length) +
                              " bytes of data are too many for one token");
    }
    return static_cast<int>(length);
}

}  // namespace

Fernet::Fernet(std::string_view key_text) {
    std::vector<std::uint8_t> key;
    try {
        key = base64url_decode(key_text);
    } catch (const EncryptionError& error) {
        throw EncryptionError(std::string("Fernet key: ") + error.what());
    }
    // The 32 decoded bytes are split in halves, the first for signing and the second for
    // encryption; the temporary copy is zeroed on both the error path and the normal path.
    if (key.size() != signing_key_.size() + encryption_key_.size()) {
        OPENSSL_cleanse(key.data(), key.size());
        throw EncryptionError("Fernet key: must be the base64url form of 32 bytes, got " +
                              std::to_string(key.size()) + " bytes");
    }
    std::copy_n(key.begin(), signing_key_.size(), signing_key_.begin());
    std::copy_n(key.begin() + signing_key_.size(), encryption_key_.size(), encryption_key_.begin());
    OPENSSL_cleanse(key.data(), key.size());
}

// Zeroes both keys so they do not linger in freed memory.
Fernet::~Fernet() {
    OPENSSL_cleanse(signing_key_.data(), signing_key_.size());
    OPENSSL_cleanse(encryption_key_.data(), encryption_key_.size());
}

std::string Fernet::encrypt(std::span<const std::uint8_t> plaintext) const {
    FernetIv iv{};
    // A fresh random IV on each call makes two tokens of the same text differ.
    if (RAND_bytes(iv.data(), static_cast<int>(iv.size())) != 1) {
        throw_openssl_error("drawing a random Fernet IV");
    }
    // The clock is floored to whole seconds, the timestamp's unit, before the overload below
    // builds the token from the given time and IV.
    const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    return encrypt(plaintext, now, iv);
}

std::string Fernet::encrypt(std::span<const std::uint8_t> plaintext,
                            std::chrono::sys_seconds created_at, const FernetIv& iv) const {
    const int plaintext_length = checked_int_length(plaintext.size());
    // PKCS#7 always adds 1 to 16 bytes: 0 bytes of plaintext pad to 16, 15 pad to 16, and 16 pad
    // to 32.
    const auto padded_length = (plaintext.size() / CIPHER_BLOCK_SIZE + 1) * CIPHER_BLOCK_SIZE;
    std::vector<std::uint8_t> token(HEADER_SIZE + padded_length + MAC_SIZE);

    token[0] = TOKEN_VERSION;
    const auto seconds = static_cast<std::uint64_t>(created_at.time_since_epoch().count());
    // The timestamp is written most significant byte first; the MAC covers it, but decrypt never
    // compares it with the clock.
    for (std::size_t i = 0; i < TIMESTAMP_SIZE; ++i) {
        token[VERSION_SIZE + i] = static_cast<std::uint8_t>(seconds >> (8 * (7 - i)));
    }
    std::copy(iv.begin(), iv.end(), token.begin() + VERSION_SIZE + TIMESTAMP_SIZE);

    const CipherContext context = new_cipher_context();
    std::uint8_t* ciphertext = token.data() + HEADER_SIZE;
    int written = 0;
    int final_written = 0;
    // Short-circuiting stops at the first failing call, and the ciphertext is written straight
    // into the token right after the header.
    if (EVP_EncryptInit_ex(context.get(), EVP_aes_128_cbc(), nullptr, encryption_key_.data(),
                           iv.data()) != 1 ||
        EVP_EncryptUpdate(context.get(), ciphertext, &written, plaintext.data(),
                          plaintext_length) != 1 ||
        EVP_EncryptFinal_ex(context.get(), ciphertext + written, &final_written) != 1) {
        throw_openssl_error("AES-128-CBC encryption");
    }
    // The output must fill exactly the padded_length bytes reserved for it, or the MAC offset and
    // the token layout would not line up.
    if (static_cast<std::size_t>(written + final_written) != padded_length) {
        throw EncryptionError("AES-128-CBC encryption produced an unexpected length");
    }

    // The MAC covers the version, the timestamp, the IV and the ciphertext: everything before the
    // MAC itself.
    const std::span<const std::uint8_t> signed_part(token.data(), HEADER_SIZE + padded_length);
    const auto mac = hmac_sha256(signing_key_, signed_part);
    std::copy(mac.begin(), mac.end(), token.begin() + HEADER_SIZE + padded_length);
    return base64url_encode(token);
}

std::vector<std::uint8_t> Fernet::decrypt(std::string_view token_text) const {
    std::vector<std::uint8_t> token;
    try {
        token = base64url_decode(token_text);
    } catch (const EncryptionError& error) {
        refuse_token(error.what());
    }
    // Only the header and the MAC are required here; a token with no ciphertext passes this check
    // and is refused by the block check below.
    if (token.size() < HEADER_SIZE + MAC_SIZE) {
        refuse_token(std::to_string(token.size()) + " bytes is too short (at least " +
                     std::to_string(MINIMUM_TOKEN_SIZE) + ")");
    }
    if (token[0] != TOKEN_VERSION) {
        std::array<char, 48> text{};
        std::snprintf(text.data(), text.size(), "version byte 0x%02X, expected 0x%02X", token[0],
                      TOKEN_VERSION);
        refuse_token(text.data());
    }
    const std::size_t ciphertext_length = token.size() - HEADER_SIZE - MAC_SIZE;
    // For example, a 73-byte token holds 73 - 25 - 32 = 16 bytes of ciphertext, one block, the
    // smallest amount accepted.
    if (ciphertext_length == 0 || ciphertext_length % CIPHER_BLOCK_SIZE != 0) {
        refuse_token("ciphertext of " + std::to_string(ciphertext_length) +
                     " bytes is not a whole, non-zero number of 16-byte blocks");
    }

    // Authenticate first: nothing of an unauthenticated token reaches the cipher, so its
    // padding checks cannot tell an attacker anything.
    const std::span<const std::uint8_t> signed_part(token.data(), token.size() - MAC_SIZE);
    const auto expected_mac = hmac_sha256(signing_key_, signed_part);
    // CRYPTO_memcmp takes the same time wherever the bytes differ, so the comparison does not
    // reveal how much of a MAC was right.
    if (CRYPTO_memcmp(expected_mac.data(), token.data() + signed_part.size(), MAC_SIZE) != 0) {
        refuse_token("signature does not match (altered token or another key)");
    }

    const CipherContext context = new_cipher_context();
    const std::uint8_t* iv = token.data() + VERSION_SIZE + TIMESTAMP_SIZE;
    const std::uint8_t* ciphertext = token.data() + HEADER_SIZE;
    const int ciphertext_int_length = checked_int_length(ciphertext_length);
    // OpenSSL asks for one block of room beyond the input.
    std::vector<std::uint8_t> plaintext(ciphertext_length + CIPHER_BLOCK_SIZE);
    int written = 0;
    int final_written = 0;
    if (EVP_DecryptInit_ex(context.get(), EVP_aes_128_cbc(), nullptr, encryption_key_.data(), iv) !=
            1 ||
        EVP_DecryptUpdate(context.get(), plaintext.data(), &written, ciphertext,
                          ciphertext_int_length) != 1) {
        throw_openssl_error("AES-128-CBC decryption");
    }
    // Bad padding can only be found here for a token whose MAC already matched.
    if (EVP_DecryptFinal_ex(context.get(), plaintext.data() + written, &final_written) != 1) {
        // Drops the error that OpenSSL queued for the bad padding, so it is not left on the
        // thread's queue for a later failure report.
        ERR_clear_error();
        refuse_token("the decrypted data has invalid PKCS#7 padding");
    }
    // Shrinks the buffer to the real plaintext length, dropping the padding and the extra block of
    // room.
    plaintext.resize(static_cast<std::size_t>(written + final_written));
    return plaintext;
}

}  // namespace encryption
