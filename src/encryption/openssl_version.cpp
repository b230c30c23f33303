// OpenSSL's version text; see openssl_version.h.
#include "encryption/openssl_version.h"

#include <openssl/crypto.h>

namespace encryption {

std::string openssl_version() {
    return OpenSSL_version(OPENSSL_VERSION);
}

}  // namespace encryption
