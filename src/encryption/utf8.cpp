// UTF-8 validation after the well-formed byte sequences of the Unicode standard (table 3-7).
#include "encryption/utf8.h"

namespace encryption {
namespace {

bool is_continuation(unsigned char byte, unsigned char low = 0x80, unsigned char high = 0xBF) {
    return byte >= low && byte <= high;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    std::size_t i = 0;
    const auto at = [&](std::size_t offset) -> unsigned char {
        return i + offset < bytes.size() ? static_cast<unsigned char>(bytes[i + offset]) : 0;
    };
    while (i < bytes.size()) {
        const unsigned char lead = at(0);
        if (lead <= 0x7F) {
            i += 1;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            if (!is_continuation(at(1))) {
                return false;
            }
            i += 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            // E0 would otherwise allow overlong forms, ED the UTF-16 surrogates.
            const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
            const unsigned char high = lead == 0xED ? 0x9F : 0xBF;
            if (!is_continuation(at(1), low, high) || !is_continuation(at(2))) {
                return false;
            }
            i += 3;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            // F0 would otherwise allow overlong forms, F4 code points above U+10FFFF.
            const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
            const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
            if (!is_continuation(at(1), low, high) || !is_continuation(at(2)) ||
                !is_continuation(at(3))) {
                return false;
            }
            i += 4;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace encryption
