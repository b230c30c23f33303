// Finds the certificate table that Authenticode signing appends to a Windows program: the
// security entry of the PE optional header's data directory, whose address is a file offset.
// The bundle reader uses it to accept a signed bundle, where the table follows the bundle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace bundle {

// The PE headers always lie within a program's first bytes; this many are enough to read them.
inline constexpr std::size_t PE_HEADERS_READ_SIZE = 4096;

// Signing tools place the table at the next multiple of 8 after the signed content, padded with
// zero bytes.
inline constexpr std::uint64_t CERTIFICATE_TABLE_ALIGNMENT = 8;

struct CertificateTable {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

// The table that the PE headers at the start of a file (its first bytes, up to
// PE_HEADERS_READ_SIZE) point to. Nothing for a file that is not a PE program, or a program
// that is not signed.
std::optional<CertificateTable> certificate_table(std::span<const unsigned char> file_start);

}  // namespace bundle
