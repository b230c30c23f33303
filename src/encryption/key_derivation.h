// Derives the Fernet key from the master PIN and the deployment's fixed salt, exactly as the
// main application does, so that both sides read each other's tokens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace encryption {

inline constexpr int FERNET_KEY_ITERATIONS = 100000;
inline constexpr std::size_t FERNET_KEY_BYTES = 32;

// PBKDF2 (RFC 8018) with HMAC-SHA-256. Throws EncryptionError when OpenSSL fails.
std::vector<std::uint8_t> pbkdf2_hmac_sha256(std::string_view password, std::string_view salt,
                                             int iterations, std::size_t length);

// The 44-character base64url key text of the 32 bytes PBKDF2-HMAC-SHA-256 derives from the
// PIN's UTF-8 bytes and the salt in 100000 iterations.
std::string derive_fernet_key(std::string_view master_pin, std::string_view salt);

}  // namespace encryption
