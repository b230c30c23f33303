// Encoding of the bundle trailer; see bundle_trailer.h.
#include "bundle/bundle_trailer.h"

#include <algorithm>

#include "bundle/little_endian.h"

namespace bundle {
namespace {

// Built like PNG's signature: a high-bit byte and CR LF / SUB catch text-mode transfers.
constexpr std::array<unsigned char, 8> MAGIC = {0x89, 'B', 'N', 'D', 'L', '\r', '\n', 0x1A};
// Eight bytes from the end: 32 - 8 = 24, so the magic fills the last eight bytes, just after the
// format version at 20..23.
constexpr std::size_t MAGIC_OFFSET = TRAILER_SIZE - MAGIC.size();

}  // namespace

// Each field goes at the offset that the layout in bundle_trailer.h gives, so the five stores and
// the magic cover all 32 bytes with no gap.
TrailerBytes encode_trailer(const BundleTrailer& trailer) {
    TrailerBytes bytes{};
    store_little_endian(bytes.data() + 0, trailer.archive_offset);
    store_little_endian(bytes.data() + 8, trailer.archive_size);
    store_little_endian(bytes.data() + 16, trailer.archive_crc32);
    store_little_endian(bytes.data() + 20, trailer.format_version);
    std::copy(MAGIC.begin(), MAGIC.end(), bytes.begin() + MAGIC_OFFSET);
    return bytes;
}

// Only the magic is checked here; offset, size, CRC and version are returned as read, for the
// caller to check against the file.
std::optional<BundleTrailer> decode_trailer(const TrailerBytes& bytes) {
    if (!std::equal(MAGIC.begin(), MAGIC.end(), bytes.begin() + MAGIC_OFFSET)) {
        return std::nullopt;
    }
    return BundleTrailer{load_little_endian<std::uint64_t>(bytes.data() + 0),
                         load_little_endian<std::uint64_t>(bytes.data() + 8),
                         load_little_endian<std::uint32_t>(bytes.data() + 16),
                         load_little_endian<std::uint32_t>(bytes.data() + 20)};
}

}  // namespace bundle
