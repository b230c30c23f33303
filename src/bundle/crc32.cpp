// CRC-32 through zlib, which libarchive's gzip support already brings; see crc32.h.
#include "bundle/crc32.h"

#include <zlib.h>

namespace bundle {

Crc32::Crc32() : state_(static_cast<std::uint32_t>(::crc32_z(0, nullptr, 0))) {}

void Crc32::update(const void* data, std::size_t size) {
    state_ = static_cast<std::uint32_t>(
        ::crc32_z(state_, static_cast<const Bytef*>(data), static_cast<z_size_t>(size)));
}

}  // namespace bundle
