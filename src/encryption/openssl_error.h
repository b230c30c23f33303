// Turns a failed OpenSSL call into an EncryptionError that carries OpenSSL's own reason.
#pragma once

#include <string_view>

namespace encryption {

// Throws EncryptionError "<operation> failed: <OpenSSL reason>" and clears OpenSSL's
// thread-local error queue so that a later failure is not reported with a stale reason.
[[noreturn]] void throw_openssl_error(std::string_view operation);

}  // namespace encryption
