// The writer's side of the bundle marker (bundle_marker.h): finding it in a copy of the program
// and the bytes that record the bundle's size. Kept out of the installer program, so that the
// sentinel appears in it only once, in the marker itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "bundle/bundle_marker.h"

namespace bundle {

// Every offset at which the program's bytes hold the marker's sentinel.
std::vector<std::size_t> marker_positions(std::string_view program);

// The marker recording a bundle of bundle_size bytes (not 0).
MarkerBytes patched_marker(std::uint64_t bundle_size);

}  // namespace bundle
