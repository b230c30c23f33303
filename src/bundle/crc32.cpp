// CRC-32, table driven; see crc32.h.
#include "bundle/crc32.h"

#include <array>

namespace bundle {
namespace {

constexpr std::uint32_t REVERSED_POLYNOMIAL = 0xEDB88320u;

constexpr std::array<std::uint32_t, 256> make_table() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t byte = 0; byte < table.size(); ++byte) {
        std::uint32_t crc = byte;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1u) != 0 ? (crc >> 1) ^ REVERSED_POLYNOMIAL : crc >> 1;
        }
        table[byte] = crc;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> TABLE = make_table();

}  // namespace

void Crc32::update(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        state_ = TABLE[(state_ ^ bytes[i]) & 0xFFu] ^ (state_ >> 8);
    }
}

}  // namespace bundle
