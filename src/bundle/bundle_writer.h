// Writes a self-extracting bundle: a copy of the installer program whose bundle marker records
// the bundle's size (bundle_marker.h), then a gzip-compressed pax archive of the payload and its
// manifest (payload_manifest.h), then the trailer (bundle_trailer.h). A build tool, not part of
// the installer itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "bundle/crc32.h"

namespace bundle {

// Assembles a bundle file from a program and archive bytes. The program must carry the bundle
// marker exactly once. The file appears under its name, executable, only when finish()
// succeeds; until then it is written beside it under a temporary name that is removed on failure.
class BundleFileWriter {
  public:
    BundleFileWriter(const std::string& output_path, const std::string& program_path);
    BundleFileWriter(const BundleFileWriter&) = delete;
    BundleFileWriter& operator=(const BundleFileWriter&) = delete;
    ~BundleFileWriter();

    void append_archive_bytes(const void* data, std::size_t size);
    void finish();

    const std::string& output_path() const { return output_path_; }

    // Throws BundleError naming the bundle and the reason.
    [[noreturn]] void fail(const std::string& reason) const;

  private:
    void discard_partial_file();

    std::string output_path_;
    std::string partial_path_;
    std::ofstream out_;
    std::uint64_t marker_offset_ = 0;
    std::uint64_t archive_offset_ = 0;
    std::uint64_t archive_size_ = 0;
    Crc32 archive_crc_;
    bool finished_ = false;
};

// Bundles program_path with payload_paths, each stored under its own file name; a folder is
// stored with everything in it. Only regular files and folders are accepted. The archive ends
// with the payload manifest: the SHA-256 of every file, as archived.
void write_bundle(const std::string& program_path, const std::vector<std::string>& payload_paths,
                  const std::string& output_path);

}  // namespace bundle
