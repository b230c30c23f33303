// Finding the archive inside a bundle file and checking it before anything is unpacked: the
// file's size against the one the program's marker records (a signed bundle may hold its
// Authenticode signature beyond it, pe_certificate_table.h), the trailer at the bundle's end, and
// the archive's CRC-32. The file is read in bounded chunks; every failure names it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "bundle/bundle_trailer.h"

namespace bundle {

// The bundle file, read in bounded chunks.
class BundleFile {
  public:
    // Throws BundleError when the file cannot be opened.
    explicit BundleFile(std::string path);

    std::uint64_t size() const { return size_; }
    void seek(std::uint64_t offset);
    // Reads exactly `size` bytes at the current position.
    void read(char* buffer, std::size_t size);

    // Throws BundleError "cannot unpack bundle '<path>': <reason>".
    [[noreturn]] void fail(const std::string& reason) const;

  private:
    std::string path_;
    std::ifstream in_;
    std::uint64_t size_ = 0;
};

// Where the archive lies in `file`, which must be a bundle of bundle_size bytes, signed or not,
// whose trailer places the archive exactly and whose archive bytes match the trailer's CRC-32.
// Throws BundleError naming the file and what is wrong with it.
BundleTrailer locate_checked_archive(BundleFile& file, std::uint64_t bundle_size);

}  // namespace bundle
