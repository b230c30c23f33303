// Finding and patching the bundle marker; see marker_patch.h.
#include "bundle/marker_patch.h"

#include <string>

#include "bundle/little_endian.h"

namespace bundle {

std::vector<std::size_t> marker_positions(std::string_view program) {
    const std::string_view sentinel(reinterpret_cast<const char*>(MARKER_SENTINEL.data()),
                                    MARKER_SENTINEL.size());
    std::vector<std::size_t> positions;
    // Searching again from at + 1 also finds overlapping occurrences, so every starting offset is
    // returned, and none when the sentinel is absent.
    for (std::size_t at = program.find(sentinel); at != std::string_view::npos;
         at = program.find(sentinel, at + 1)) {
        positions.push_back(at);
    }
    return positions;
}

MarkerBytes patched_marker(std::uint64_t bundle_size) {
    MarkerBytes marker = unpatched_marker();
    // Eight bytes, least significant first, overwrite a fresh unpatched copy at
    // MARKER_SIZE_OFFSET.
    store_little_endian(marker.data() + MARKER_SIZE_OFFSET, bundle_size);
    return marker;
}

}  // namespace bundle
