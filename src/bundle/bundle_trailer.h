// The fixed-size trailer at the very end of a bundle: where the archive lies in the file, its
// CRC-32 and a format version, closed by a magic signature that tells a bundle from a plain
// program. Little-endian, 32 bytes:
//   0 archive offset (u64)   8 archive size (u64)   16 archive CRC-32 (u32)
//  20 format version (u32)  24 magic (8 bytes)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace bundle {

inline constexpr std::size_t TRAILER_SIZE = 32;
// 2: the archive holds the payload manifest (payload_manifest.h).
inline constexpr std::uint32_t TRAILER_FORMAT_VERSION = 2;

struct BundleTrailer {
    std::uint64_t archive_offset = 0;
    std::uint64_t archive_size = 0;
    std::uint32_t archive_crc32 = 0;
    std::uint32_t format_version = TRAILER_FORMAT_VERSION;
};

using TrailerBytes = std::array<unsigned char, TRAILER_SIZE>;

TrailerBytes encode_trailer(const BundleTrailer& trailer);

// Nothing when the bytes do not end in the magic signature (a program without a bundle).
std::optional<BundleTrailer> decode_trailer(const TrailerBytes& bytes);

}  // namespace bundle
