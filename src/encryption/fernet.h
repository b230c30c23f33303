// Fernet tokens as the published Fernet specification defines them: version 0x80, creation
// time, random IV, AES-128-CBC ciphertext and an HMAC-SHA-256 over all of these, in base64url.
// Any other Fernet implementation with the same key reads these tokens and the other way round.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace encryption {

using FernetIv = std::array<std::uint8_t, 16>;

class Fernet {
  public:
    // `key_text` is the 44-character base64url form of 32 bytes: the first 16 sign, the last
    // 16 encrypt. Throws EncryptionError for any other text.
    explicit Fernet(std::string_view key_text);
    ~Fernet();
    Fernet(const Fernet&) = default;
    Fernet& operator=(const Fernet&) = default;

    // A token made now with a fresh random IV.
    std::string encrypt(std::span<const std::uint8_t> plaintext) const;
    // A token with the given creation time and IV; the same inputs always give the same token.
    std::string encrypt(std::span<const std::uint8_t> plaintext,
                        std::chrono::sys_seconds created_at, const FernetIv& iv) const;

    // The plaintext of a token made with this key, however old the token is. The signature is
    // checked before anything is decrypted. Throws EncryptionError naming why a token is refused.
    std::vector<std::uint8_t> decrypt(std::string_view token) const;

  private:
    std::array<std::uint8_t, 16> signing_key_{};
    std::array<std::uint8_t, 16> encryption_key_{};
};

}  // namespace encryption
