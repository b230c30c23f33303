// The one error type of the encryption layer: a malformed key or token, or a failure inside
// OpenSSL. what() says which operation failed and why.
#pragma once

#include <stdexcept>

namespace encryption {

class EncryptionError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace encryption
