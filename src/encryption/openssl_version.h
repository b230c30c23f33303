// The version of the OpenSSL library the program runs with, for the install log.
#pragma once

#include <string>

namespace encryption {

// OpenSSL's own text, e.g. "OpenSSL 3.0.11 19 Sep 2023".
std::string openssl_version();

}  // namespace encryption
