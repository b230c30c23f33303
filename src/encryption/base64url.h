// Base64url (RFC 4648, URL- and filename-safe alphabet, "=" padding), the text form of Fernet
// keys and tokens. Decoding is strict so that exactly one text stands for each byte string.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace encryption {

std::string base64url_encode(std::span<const std::uint8_t> bytes);

// Accepts only the URL-safe alphabet with correct "=" padding and zero unused bits in the last
// character; no whitespace, no data after the padding. Throws EncryptionError otherwise.
std::vector<std::uint8_t> base64url_decode(std::string_view text);

}  // namespace encryption
