// Unsigned integers stored least significant byte first: the byte order of the bundle's marker
// and trailer, and of the headers of Windows programs.
#pragma once

#include <concepts>
#include <cstddef>

namespace bundle {

template <std::unsigned_integral Unsigned>
constexpr Unsigned load_little_endian(const unsigned char* bytes) {
    Unsigned value = 0;
    for (std::size_t i = 0; i < sizeof(Unsigned); ++i) {
        value |= static_cast<Unsigned>(static_cast<Unsigned>(bytes[i]) << (8 * i));
    }
    return value;
}

template <std::unsigned_integral Unsigned>
constexpr void store_little_endian(unsigned char* bytes, Unsigned value) {
    for (std::size_t i = 0; i < sizeof(Unsigned); ++i) {
        bytes[i] = static_cast<unsigned char>(value >> (8 * i));
    }
}

}  // namespace bundle
