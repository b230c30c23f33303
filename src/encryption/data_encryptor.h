// Turns sensitive texts into Fernet tokens for the database and back. The key comes from the
// master PIN and the fixed salt shared with the main application, which reads these tokens.
#pragma once

#include <string>
#include <string_view>

#include "encryption/fernet.h"

namespace encryption {

class DataEncryptor {
  public:
    // Derives the key once (100000 PBKDF2 rounds). Throws EncryptionError "Master PIN not
    // found" for an empty PIN. Neither the PIN nor the salt is kept.
    DataEncryptor(std::string_view master_pin, std::string_view salt);

    // The token of `text` (UTF-8), made now with a fresh IV; an empty text comes back as is.
    std::string encrypt(std::string_view text) const;

    // The text a token holds, however old the token; an empty text comes back as is. Throws
    // EncryptionError "Error al desencriptar: <cause>" for anything that is not a token of
    // this key holding UTF-8 text.
    std::string decrypt(std::string_view encrypted_text) const;

  private:
    Fernet cipher_suite;
};

}  // namespace encryption
