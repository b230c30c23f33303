// OpenSSL failures as EncryptionError.
#include "encryption/openssl_error.h"

#include <openssl/err.h>

#include <array>
#include <string>

#include "encryption/encryption_error.h"

namespace encryption {

void throw_openssl_error(std::string_view operation) {
    // The oldest queued error is taken and the rest cleared, so the message names the first
    // failure; an empty queue gives code 0 and "unknown OpenSSL error".
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    std::string reason = "unknown OpenSSL error";
    if (code != 0) {
        std::array<char, 256> text{};
        ERR_error_string_n(code, text.data(), text.size());
        reason = text.data();
    }
    throw EncryptionError(std::string(operation) + " failed: " + reason);
}

}  // namespace encryption
