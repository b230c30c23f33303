// The program's own bundle marker; see bundle_marker.h.
#include "bundle/bundle_marker.h"

#include "bundle/little_endian.h"

namespace bundle {
namespace {

struct MarkerBlock {
    unsigned char bytes[MARKER_SIZE];
};

constexpr MarkerBlock unpatched_block() {
    MarkerBlock block{};
    const MarkerBytes marker = unpatched_marker();
    for (std::size_t i = 0; i < MARKER_SIZE; ++i) {
        block.bytes[i] = marker[i];
    }
    return block;
}

// Volatile: the compiler must read the bytes the writer may have patched in the file, never
// the value it compiled in. Constant-initialised, so the bytes stand in the program file itself.
constinit const volatile MarkerBlock PROGRAM_MARKER = unpatched_block();

}  // namespace

std::optional<std::uint64_t> marker_bundle_size(const MarkerBytes& marker) {
    const auto size = load_little_endian<std::uint64_t>(marker.data() + MARKER_SIZE_OFFSET);
    if (size == 0) {
        return std::nullopt;
    }
    return size;
}

std::optional<std::uint64_t> own_bundle_size() {
    MarkerBytes marker{};
    for (std::size_t i = 0; i < MARKER_SIZE; ++i) {
        marker[i] = PROGRAM_MARKER.bytes[i];
    }
    return marker_bundle_size(marker);
}

}  // namespace bundle
