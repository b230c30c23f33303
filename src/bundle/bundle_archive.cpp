// Finding and checking the archive in a bundle; see bundle_archive.h.
#include "bundle/bundle_archive.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <utility>

#include "bundle/bundle_error.h"
#include "bundle/crc32.h"
#include "bundle/pe_certificate_table.h"
#include "platform/native_path.h"

namespace bundle {
namespace {

// Bounds the memory the checksum uses, whatever the archive's size.
constexpr std::size_t CHUNK_SIZE = 64 * 1024;

// A signed bundle: the certificate table that Authenticode signing appended starts right after
// the bundle, past at most the zero bytes that align it, and runs to the end of the file.
bool signature_follows(BundleFile& file, std::uint64_t bundle_size) {
    // A file shorter than the header window is read only up to its size.
    std::array<char, PE_HEADERS_READ_SIZE> start{};
    const auto start_size =
        static_cast<std::size_t>(std::min<std::uint64_t>(file.size(), start.size()));
    file.seek(0);
    file.read(start.data(), start_size);
    const std::optional<CertificateTable> table = certificate_table(
        std::span(reinterpret_cast<const unsigned char*>(start.data()), start_size));
    // The zero bytes that bring bundle_size up to the next multiple of the alignment. Were the
    // alignment 8, a 1001-byte bundle would need 7 bytes and a 1000-byte one none.
    const std::uint64_t padding =
        (CERTIFICATE_TABLE_ALIGNMENT - bundle_size % CERTIFICATE_TABLE_ALIGNMENT) %
        CERTIFICATE_TABLE_ALIGNMENT;
    // offset > size is tested before size - offset is computed, so the unsigned subtraction cannot
    // wrap. The table must start right after the padding and end exactly at the end of the file.
    if (!table || table->offset != bundle_size + padding || table->offset > file.size() ||
        table->size != file.size() - table->offset) {
        return false;
    }
    // The array starts zeroed and only `padding` bytes are read into it, so the bytes beyond stay
    // zero and all_of in effect checks the padding alone.
    std::array<char, CERTIFICATE_TABLE_ALIGNMENT> gap{};
    file.seek(bundle_size);
    file.read(gap.data(), static_cast<std::size_t>(padding));
    return std::all_of(gap.begin(), gap.end(), [](char byte) { return byte == 0; });
}

// Where the archive lies in a file that must be a bundle of bundle_size bytes, signed or not.
BundleTrailer locate_archive(BundleFile& file, std::uint64_t bundle_size) {
    // Extra bytes are accepted only when a well-placed signature accounts for them.
    // signature_follows runs only when the file is larger.
    const bool whole = file.size() == bundle_size ||
                       (file.size() > bundle_size && signature_follows(file, bundle_size));
    if (!whole) {
        file.fail("the file is truncated or damaged: it holds " + std::to_string(file.size()) +
                  " bytes, but the bundle was written with " + std::to_string(bundle_size));
    }
    TrailerBytes bytes{};
    // A bundle smaller than a trailer skips the read, so the unsigned seek offset cannot wrap. The
    // zeroed buffer is left for decode_trailer to judge.
    if (bundle_size >= TRAILER_SIZE) {
        file.seek(bundle_size - TRAILER_SIZE);
        file.read(reinterpret_cast<char*>(bytes.data()), bytes.size());
    }
    const std::optional<BundleTrailer> trailer = decode_trailer(bytes);
    if (!trailer) {
        file.fail("the file is damaged: the bundle trailer at its end is missing");
    }
    if (trailer->format_version != TRAILER_FORMAT_VERSION) {
        file.fail("unknown bundle format version " + std::to_string(trailer->format_version));
    }
    // The archive must fill the bundle exactly from its offset up to the trailer.
    const std::uint64_t space = bundle_size - TRAILER_SIZE;
    // The size check comes first so that space - archive_size cannot wrap. With space 900 and
    // archive_size 600, the offset must be exactly 300.
    if (trailer->archive_size > space || trailer->archive_offset != space - trailer->archive_size) {
        file.fail("the file is truncated or damaged: its trailer places the archive at offset " +
                  std::to_string(trailer->archive_offset) + " with " +
                  std::to_string(trailer->archive_size) + " bytes, but the archive area ends at " +
                  std::to_string(space));
    }
    return *trailer;
}

void verify_checksum(BundleFile& file, const BundleTrailer& trailer) {
    // The CRC-32 covers the archive bytes only, read in CHUNK_SIZE pieces, so a large archive
    // never sits in memory whole.
    std::array<char, CHUNK_SIZE> buffer;
    Crc32 crc;
    file.seek(trailer.archive_offset);
    for (std::uint64_t left = trailer.archive_size; left > 0;) {
        const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
        file.read(buffer.data(), chunk);
        crc.update(buffer.data(), chunk);
        left -= chunk;
    }
    if (crc.value() != trailer.archive_crc32) {
        file.fail("the archive's checksum does not match: the file is damaged");
    }
}

}  // namespace

BundleFile::BundleFile(std::string path) : path_(std::move(path)) {
    in_.open(platform::native_path(path_), std::ios::binary);
    // Seeking to the end and reading tellg gives the size. fail() throws, so a file that cannot be
    // opened never yields an object.
    if (!in_ || !in_.seekg(0, std::ios::end)) {
        fail("cannot open the file");
    }
    size_ = static_cast<std::uint64_t>(static_cast<std::streamoff>(in_.tellg()));
}

void BundleFile::seek(std::uint64_t offset) {
    if (!in_.seekg(static_cast<std::streamoff>(offset))) {
        fail("cannot read the file");
    }
}

void BundleFile::read(char* buffer, std::size_t size) {
    // fail() never returns, so callers may take every requested byte as read.
    if (!in_.read(buffer, static_cast<std::streamsize>(size))) {
        fail("cannot read the file (it ended early)");
    }
}

void BundleFile::fail(const std::string& reason) const {
    throw BundleError("cannot unpack bundle '" + path_ + "': " + reason);
}

BundleTrailer locate_checked_archive(BundleFile& file, std::uint64_t bundle_size) {
    // The checksum runs only over the range that locate_archive has already checked against the
    // file's size.
    const BundleTrailer trailer = locate_archive(file, bundle_size);
    verify_checksum(file, trailer);
    return trailer;
}

}  // namespace bundle
