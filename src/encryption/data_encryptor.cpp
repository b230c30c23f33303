// DataEncryptor: key derivation at construction, Fernet for every token.
#include "encryption/data_encryptor.h"

#include <openssl/crypto.h>

#include <cstdint>
#include <exception>
#include <span>

#include "encryption/encryption_error.h"
#include "encryption/key_derivation.h"
#include "encryption/utf8.h"

namespace encryption {
namespace {

Fernet make_cipher_suite(std::string_view master_pin, std::string_view salt) {
    // Checked before derivation, so an empty PIN never reaches derive_fernet_key.
    if (master_pin.empty()) {
        throw EncryptionError("Master PIN not found");
    }
    std::string key_text = derive_fernet_key(master_pin, salt);
    Fernet cipher(key_text);
    // The Fernet constructor has already copied the key into its own arrays, so the derived text
    // is zeroed before it goes out of scope.
    OPENSSL_cleanse(key_text.data(), key_text.size());
    return cipher;
}

std::span<const std::uint8_t> as_bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

DataEncryptor::DataEncryptor(std::string_view master_pin, std::string_view salt)
    : cipher_suite(make_cipher_suite(master_pin, salt)) {}

std::string DataEncryptor::encrypt(std::string_view text) const {
    // Empty maps to empty in both directions, so an empty field is stored as empty text rather
    // than as a token.
    if (text.empty()) {
        return std::string(text);
    }
    return cipher_suite.encrypt(as_bytes(text));
}

std::string DataEncryptor::decrypt(std::string_view encrypted_text) const {
    if (encrypted_text.empty()) {
        return std::string(encrypted_text);
    }
    try {
        const auto bytes = cipher_suite.decrypt(encrypted_text);
        std::string text(bytes.begin(), bytes.end());
        if (!is_valid_utf8(text)) {
            throw EncryptionError("the decrypted data is not valid UTF-8 text");
        }
        return text;
    } catch (const std::exception& error) {
        throw EncryptionError(std::string("Error al desencriptar: ") + error.what());
    }
}

}  // namespace encryption
