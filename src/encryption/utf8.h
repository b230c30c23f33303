// UTF-8 validation, so that decrypted bytes are handed on as text only when they are text.
#pragma once

#include <string_view>

namespace encryption {

// True when `bytes` is well-formed UTF-8: no overlong forms, no surrogates, nothing above
// U+10FFFF, no truncated or stray continuation bytes.
bool is_valid_utf8(std::string_view bytes);

}  // namespace encryption
