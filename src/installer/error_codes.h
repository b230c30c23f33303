// The codes an error and the errors nested in it carry, as the install log names them: the
// OS's error codes and SQLite's result codes. The one place that knows which error types carry
// codes, so that the log itself needs to know none of them.
#pragma once

#include <exception>
#include <string>
#include <vector>

namespace installer {

// e.g. {"OS error code 5", "SQLite result code 26"}: the error's own code first, then those of
// the errors nested in it; empty when none carries a code.
std::vector<std::string> error_codes(const std::exception& error);

}  // namespace installer
