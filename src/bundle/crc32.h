// CRC-32 (the IEEE polynomial of zip and gzip), fed in pieces, that guards the bundle's archive
// against damage in transit.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bundle {

class Crc32 {
  public:
    Crc32();
    void update(const void* data, std::size_t size);
    std::uint32_t value() const { return state_; }

  private:
    std::uint32_t state_;
};

}  // namespace bundle
