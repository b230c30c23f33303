// Base64url encoding and strict decoding.
#include "encryption/base64url.h"

#include <array>
#include <cstdio>

#include "encryption/encryption_error.h"

namespace encryption {
namespace {

constexpr std::string_view ALPHABET =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
// Marks the bytes that have no place in ALPHABET, '=' included, in the reverse table built at
// compile time below.
constexpr std::uint8_t NOT_IN_ALPHABET = 0xFF;

constexpr std::array<std::uint8_t, 256> make_reverse_table() {
    std::array<std::uint8_t, 256> table{};
    table.fill(NOT_IN_ALPHABET);
    for (std::size_t i = 0; i < ALPHABET.size(); ++i) {
        table[static_cast<unsigned char>(ALPHABET[i])] = static_cast<std::uint8_t>(i);
    }
    return table;
}

constexpr std::array<std::uint8_t, 256> REVERSE = make_reverse_table();

[[noreturn]] void refuse(const std::string& reason) {
    throw EncryptionError("not valid base64url: " + reason);
}

std::string describe_character(char c, std::size_t offset) {
    const auto byte = static_cast<unsigned char>(c);
    std::array<char, 48> text{};
    // Printable ASCII other than space is quoted as a character; everything else, space and
    // non-ASCII bytes included, is shown as a hex byte.
    if (byte >= 0x21 && byte <= 0x7E) {
        std::snprintf(text.data(), text.size(), "character '%c' at offset %zu", c, offset);
    } else {
        std::snprintf(text.data(), text.size(), "byte 0x%02X at offset %zu", byte, offset);
    }
    return text.data();
}

}  // namespace

std::string base64url_encode(std::span<const std::uint8_t> bytes) {
    std::string text;
    // Four characters for each started group of three bytes; 5 bytes, for example, reserve 8.
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t group = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        text += ALPHABET[(group >> 18) & 0x3F];
        text += ALPHABET[(group >> 12) & 0x3F];
        text += ALPHABET[(group >> 6) & 0x3F];
        text += ALPHABET[group & 0x3F];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest == 1) {
        // One leftover byte yields two characters plus "==": byte 0xFF gives group 0xFF0000,
        // indices 63 and 48, text "_w==". Two leftover bytes yield three characters plus "=".
        const std::uint32_t group = bytes[i] << 16;
        text += ALPHABET[(group >> 18) & 0x3F];
        text += ALPHABET[(group >> 12) & 0x3F];
        text += "==";
    } else if (rest == 2) {
        const std::uint32_t group = (bytes[i] << 16) | (bytes[i + 1] << 8);
        text += ALPHABET[(group >> 18) & 0x3F];
        text += ALPHABET[(group >> 12) & 0x3F];
        text += ALPHABET[(group >> 6) & 0x3F];
        text += '=';
    }
    return text;
}

std::vector<std::uint8_t> base64url_decode(std::string_view text) {
    std::size_t padding = 0;
    // At most two trailing '=' are taken as padding; a third one from the end stays in the data
    // and is refused below as padding before the end.
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') {
        ++padding;
    }
    const std::size_t data_length = text.size() - padding;

    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 4 * 3);
    std::uint32_t accumulator = 0;
    int pending_bits = 0;
    // Each character adds 6 bits; once 8 are held, the top byte is emitted and masked off. For
    // "_w", 63 then 48 give 0xFF0, so byte 0xFF is emitted and 4 zero bits remain.
    for (std::size_t i = 0; i < data_length; ++i) {
        const std::uint8_t value = REVERSE[static_cast<unsigned char>(text[i])];
        if (value == NOT_IN_ALPHABET) {
            refuse(describe_character(text[i], i) +
                   (text[i] == '=' ? " is padding before the end" : " is outside the alphabet"));
        }
        accumulator = (accumulator << 6) | value;
        pending_bits += 6;
        if (pending_bits >= 8) {
            pending_bits -= 8;
            bytes.push_back(static_cast<std::uint8_t>(accumulator >> pending_bits));
            accumulator &= (1U << pending_bits) - 1;
        }
    }
    // Checked only after the loop, so a bad character is reported before a wrong length.
    if (text.size() % 4 != 0) {
        refuse("length " + std::to_string(text.size()) +
               " is not a multiple of 4 (padding missing or data after it)");
    }
    // After a full group nothing is pending; a last group of 2 or 3 characters leaves 4 or 2
    // bits that an encoder always sets to zero. Anything else is a different text for the
    // same bytes, which would let a token be altered without the change being noticed.
    if (accumulator != 0) {
        // "_x==" decodes to the same 0xFF byte as "_w==" but leaves the value 1 in the pending
        // bits, so it is refused here.
        refuse("unused bits of the last character are not zero");
    }
    return bytes;
}

}  // namespace encryption
