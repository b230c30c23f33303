// The bundle marker: a small block compiled into the installer program. The bundle writer patches
// it, in its copy of the program, with the size of the whole bundle file; the program reads it
// back from its own memory. So a bundle that lost bytes at its end, its trailer with them, is
// still known for a bundle and refused, instead of running as an unbundled program.
// Layout, 24 bytes: 0 sentinel (16 bytes, found exactly once in the program)
//                  16 bundle size (u64, little-endian; 0 in a program that is not bundled)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace bundle {

inline constexpr std::size_t MARKER_SIZE = 24;
inline constexpr std::size_t MARKER_SIZE_OFFSET = 16;

using MarkerBytes = std::array<unsigned char, MARKER_SIZE>;

// High-bit and control bytes around a readable name, unlikely anywhere else in a program.
inline constexpr std::array<unsigned char, MARKER_SIZE_OFFSET> MARKER_SENTINEL = {
    0xF3, 0x1C, 0x9A, 0x5E, 'B', 'U', 'N', 'D', 'L', 'E', '-', 'S', 'I', 'Z', 'E', 0x07};

// The marker as the build leaves it: the sentinel and a zero size.
constexpr MarkerBytes unpatched_marker() {
    MarkerBytes marker{};
    for (std::size_t i = 0; i < MARKER_SENTINEL.size(); ++i) {
        marker[i] = MARKER_SENTINEL[i];
    }
    return marker;
}

// The bundle size a marker records; nothing for a program that is not bundled.
std::optional<std::uint64_t> marker_bundle_size(const MarkerBytes& marker);

// What the running program's own marker records.
std::optional<std::uint64_t> own_bundle_size();

}  // namespace bundle
