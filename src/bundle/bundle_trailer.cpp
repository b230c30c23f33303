// Encoding of the bundle trailer; see bundle_trailer.h.
#include "bundle/bundle_trailer.h"

#include <algorithm>

namespace bundle {
namespace {

// Built like PNG's signature: a high-bit byte and CR LF / SUB catch text-mode transfers.
constexpr std::array<unsigned char, 8> MAGIC = {0x89, 'B', 'N', 'D', 'L', '\r', '\n', 0x1A};
constexpr std::size_t MAGIC_OFFSET = TRAILER_SIZE - MAGIC.size();

template <typename Unsigned>
void put_le(TrailerBytes& bytes, std::size_t offset, Unsigned value) {
    for (std::size_t i = 0; i < sizeof(Unsigned); ++i) {
        bytes[offset + i] = static_cast<unsigned char>(value >> (8 * i));
    }
}

template <typename Unsigned>
Unsigned get_le(const TrailerBytes& bytes, std::size_t offset) {
    Unsigned value = 0;
    for (std::size_t i = 0; i < sizeof(Unsigned); ++i) {
        value |= static_cast<Unsigned>(static_cast<Unsigned>(bytes[offset + i]) << (8 * i));
    }
    return value;
}

}  // namespace

TrailerBytes encode_trailer(const BundleTrailer& trailer) {
    TrailerBytes bytes{};
    put_le(bytes, 0, trailer.archive_offset);
    put_le(bytes, 8, trailer.archive_size);
    put_le(bytes, 16, trailer.archive_crc32);
    put_le(bytes, 20, trailer.format_version);
    std::copy(MAGIC.begin(), MAGIC.end(), bytes.begin() + MAGIC_OFFSET);
    return bytes;
}

std::optional<BundleTrailer> decode_trailer(const TrailerBytes& bytes) {
    if (!std::equal(MAGIC.begin(), MAGIC.end(), bytes.begin() + MAGIC_OFFSET)) {
        return std::nullopt;
    }
    return BundleTrailer{get_le<std::uint64_t>(bytes, 0), get_le<std::uint64_t>(bytes, 8),
                         get_le<std::uint32_t>(bytes, 16), get_le<std::uint32_t>(bytes, 20)};
}

}  // namespace bundle
