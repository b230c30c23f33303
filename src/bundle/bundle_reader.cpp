// The bundle reader; see bundle_reader.h. The file's size is checked against the program's
// marker first (a signed bundle may hold its signature beyond it); the archive is then read
// straight from its place in the file in fixed-size chunks, checked against the trailer's CRC-32,
// then unpacked entry by entry after each entry passed the unpack rule (entry_check.h), hashing
// each file on its way to disk to hold it against the payload manifest.
#include "bundle/bundle_reader.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <span>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "bundle/archive_handles.h"
#include "bundle/bundle_marker.h"
#include "bundle/bundle_trailer.h"
#include "bundle/crc32.h"
#include "bundle/entry_check.h"
#include "bundle/payload_manifest.h"
#include "bundle/pe_certificate_table.h"
#include "bundle/sha256.h"
#include "platform/native_path.h"

namespace bundle {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t CHUNK_SIZE = 64 * 1024;

// libarchive's own guards, on top of the unpack rule. Ownership, exact modes (set-user-ID and
// the like) and times are deliberately not restored.
constexpr int EXTRACT_FLAGS = ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                              ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS;

// The bundle file, read in bounded chunks.
class BundleFile {
  public:
    explicit BundleFile(std::string path) : path_(std::move(path)) {
        in_.open(platform::native_path(path_), std::ios::binary);
        if (!in_ || !in_.seekg(0, std::ios::end)) {
            fail("cannot open the file");
        }
        size_ = static_cast<std::uint64_t>(static_cast<std::streamoff>(in_.tellg()));
    }

    std::uint64_t size() const { return size_; }

    void seek(std::uint64_t offset) {
        if (!in_.seekg(static_cast<std::streamoff>(offset))) {
            fail("cannot read the file");
        }
    }

    // Reads exactly `size` bytes at the current position.
    void read(char* buffer, std::size_t size) {
        if (!in_.read(buffer, static_cast<std::streamsize>(size))) {
            fail("cannot read the file (it ended early)");
        }
    }

    [[noreturn]] void fail(const std::string& reason) const {
        throw BundleError("cannot unpack bundle '" + path_ + "': " + reason);
    }

  private:
    std::string path_;
    std::ifstream in_;
    std::uint64_t size_ = 0;
};

// A signed bundle: the certificate table that Authenticode signing appended starts right after
// the bundle, past at most the zero bytes that align it, and runs to the end of the file.
bool signature_follows(BundleFile& file, std::uint64_t bundle_size) {
    std::array<char, PE_HEADERS_READ_SIZE> start{};
    const auto start_size =
        static_cast<std::size_t>(std::min<std::uint64_t>(file.size(), start.size()));
    file.seek(0);
    file.read(start.data(), start_size);
    const std::optional<CertificateTable> table = certificate_table(
        std::span(reinterpret_cast<const unsigned char*>(start.data()), start_size));
    const std::uint64_t padding =
        (CERTIFICATE_TABLE_ALIGNMENT - bundle_size % CERTIFICATE_TABLE_ALIGNMENT) %
        CERTIFICATE_TABLE_ALIGNMENT;
    if (!table || table->offset != bundle_size + padding || table->offset > file.size() ||
        table->size != file.size() - table->offset) {
        return false;
    }
    std::array<char, CERTIFICATE_TABLE_ALIGNMENT> gap{};
    file.seek(bundle_size);
    file.read(gap.data(), static_cast<std::size_t>(padding));
    return std::all_of(gap.begin(), gap.end(), [](char byte) { return byte == 0; });
}

// Where the archive lies in a file that must be a bundle of bundle_size bytes, signed or not.
BundleTrailer locate_archive(BundleFile& file, std::uint64_t bundle_size) {
    const bool whole = file.size() == bundle_size ||
                       (file.size() > bundle_size && signature_follows(file, bundle_size));
    if (!whole) {
        file.fail("the file is truncated or damaged: it holds " + std::to_string(file.size()) +
                  " bytes, but the bundle was written with " + std::to_string(bundle_size));
    }
    TrailerBytes bytes{};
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
    if (trailer->archive_size > space || trailer->archive_offset != space - trailer->archive_size) {
        file.fail("the file is truncated or damaged: its trailer places the archive at offset " +
                  std::to_string(trailer->archive_offset) + " with " +
                  std::to_string(trailer->archive_size) + " bytes, but the archive area ends at " +
                  std::to_string(space));
    }
    return *trailer;
}

void verify_checksum(BundleFile& file, const BundleTrailer& trailer) {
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

// Feeds libarchive the archive's bytes, and no byte beyond them.
struct ArchiveSource {
    BundleFile& file;
    std::uint64_t left;
    std::array<char, CHUNK_SIZE> buffer{};
};

la_ssize_t read_archive_source(archive* handle, void* client, const void** data) {
    auto& source = *static_cast<ArchiveSource*>(client);
    try {
        const auto chunk =
            static_cast<std::size_t>(std::min<std::uint64_t>(source.left, source.buffer.size()));
        source.file.read(source.buffer.data(), chunk);
        source.left -= chunk;
        *data = source.buffer.data();
        return static_cast<la_ssize_t>(chunk);
    } catch (const std::exception& error) {
        archive_set_error(handle, EIO, "%s", error.what());
        return -1;
    }
}

std::string error_text(archive* handle) {
    const char* text = archive_error_string(handle);
    return text != nullptr ? text : "unknown error";
}

// archive_write_disk writes relative to the working directory, so extraction runs inside the
// unpack folder; the previous working directory is restored afterwards.
class WorkingDirectoryInside {
  public:
    WorkingDirectoryInside(const std::string& folder, const BundleFile& file) {
        std::error_code error;
        previous_ = fs::current_path(error);
        if (!error) {
            fs::current_path(platform::native_path(folder), error);
        }
        if (error) {
            file.fail("cannot enter the unpack folder '" + folder + "': " + error.message());
        }
    }
    WorkingDirectoryInside(const WorkingDirectoryInside&) = delete;
    WorkingDirectoryInside& operator=(const WorkingDirectoryInside&) = delete;
    ~WorkingDirectoryInside() {
        std::error_code ignored;
        fs::current_path(previous_, ignored);
    }

  private:
    fs::path previous_;
};

// Only the owner's execute bit is carried over; the unpack folder is the user's alone anyway.
void restrict_permissions(archive_entry* entry) {
    const bool folder = archive_entry_filetype(entry) == AE_IFDIR;
    const bool executable = (archive_entry_perm(entry) & 0100) != 0;
    archive_entry_set_perm(entry, folder || executable ? 0700 : 0600);
}

// Hands the entry's data to `write` block by block, in order. The writer stores files whole, so
// a block that does not follow the one before (a sparse entry) makes the archive a damaged one:
// what lands on disk must be exactly what was hashed.
void read_entry_data(archive* reader, const std::string& name, const BundleFile& file,
                     const std::function<void(const void*, std::size_t, la_int64_t)>& write) {
    la_int64_t expected_offset = 0;
    while (true) {
        const void* block = nullptr;
        std::size_t size = 0;
        la_int64_t offset = 0;
        const int status = archive_read_data_block(reader, &block, &size, &offset);
        if (status == ARCHIVE_EOF) {
            return;
        }
        if (status != ARCHIVE_OK) {
            file.fail("damaged archive at '" + name + "': " + error_text(reader));
        }
        if (offset != expected_offset) {
            file.fail("damaged archive at '" + name + "': its contents have gaps");
        }
        write(block, size, offset);
        expected_offset += static_cast<la_int64_t>(size);
    }
}

// A folder's name may end in '/'; no folder may take the manifest's name either.
bool is_manifest_name(std::string_view name) {
    if (name.ends_with('/')) {
        name.remove_suffix(1);
    }
    return name == MANIFEST_ENTRY_NAME;
}

// The payload manifest's own entry, read into memory; never unpacked.
std::string read_manifest_entry(archive* reader, archive_entry* entry, const BundleFile& file) {
    const std::string name(MANIFEST_ENTRY_NAME);
    if (archive_entry_filetype(entry) != AE_IFREG) {
        file.fail("entry '" + name + "' is not a regular file");
    }
    std::string text;
    read_entry_data(reader, name, file, [&](const void* block, std::size_t size, la_int64_t) {
        text.append(static_cast<const char*>(block), size);
    });
    return text;
}

// Why the recorded manifest does not describe the unpacked files, or nothing when it does.
std::optional<std::string> manifest_mismatch(const PayloadManifest& recorded,
                                             const PayloadManifest& unpacked) {
    for (const auto& [name, digest] : unpacked.files()) {
        const std::optional<Sha256Digest> recorded_digest = recorded.digest_of(name);
        if (!recorded_digest) {
            return "the payload manifest does not list '" + name + "'";
        }
        if (*recorded_digest != digest) {
            return "the payload manifest's SHA-256 of '" + name + "' does not match its contents";
        }
    }
    for (const auto& [name, digest] : recorded.files()) {
        if (!unpacked.digest_of(name)) {
            return "the payload manifest lists '" + name + "', which the archive does not hold";
        }
    }
    return std::nullopt;
}

PayloadManifest parse_manifest(const std::optional<std::string>& text, const BundleFile& file) {
    if (!text) {
        file.fail("the archive holds no payload manifest");
    }
    try {
        return PayloadManifest::parse(*text);
    } catch (const std::invalid_argument& error) {
        file.fail(std::string("the payload manifest is damaged: ") + error.what());
    }
}

// Unpacks every entry but the manifest, which must describe exactly the files unpacked; returns
// that manifest.
PayloadManifest extract(BundleFile& file, const BundleTrailer& trailer, const std::string& folder) {
    const WorkingDirectoryInside inside(folder, file);
    ArchiveReader reader(archive_read_new());
    ArchiveWriter disk(archive_write_disk_new());
    if (!reader || !disk || archive_read_support_filter_gzip(reader.get()) != ARCHIVE_OK ||
        archive_read_support_format_tar(reader.get()) != ARCHIVE_OK ||
        archive_write_disk_set_options(disk.get(), EXTRACT_FLAGS) != ARCHIVE_OK) {
        file.fail("cannot set up the archive reader");
    }
    file.seek(trailer.archive_offset);
    ArchiveSource source{file, trailer.archive_size};
    if (archive_read_open(reader.get(), &source, nullptr, read_archive_source, nullptr) !=
        ARCHIVE_OK) {
        file.fail("damaged archive: " + error_text(reader.get()));
    }
    std::optional<std::string> manifest_text;
    PayloadManifest unpacked_files;
    while (true) {
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF) {
            break;
        }
        if (status != ARCHIVE_OK) {
            file.fail("damaged archive: " + error_text(reader.get()));
        }
        if (const auto reason = unsafe_entry_reason(entry)) {
            file.fail(*reason);
        }
        const std::string name = archive_entry_pathname(entry);
        if (is_manifest_name(name)) {
            if (manifest_text) {
                file.fail("the archive holds two payload manifests");
            }
            manifest_text = read_manifest_entry(reader.get(), entry, file);
            continue;
        }
        const bool regular_file = archive_entry_filetype(entry) == AE_IFREG;
        restrict_permissions(entry);
        if (archive_write_header(disk.get(), entry) != ARCHIVE_OK) {
            file.fail("cannot write '" + name + "': " + error_text(disk.get()));
        }
        Sha256 digest;
        read_entry_data(
            reader.get(), name, file, [&](const void* block, std::size_t size, la_int64_t offset) {
                digest.update(std::string_view(static_cast<const char*>(block), size));
                if (archive_write_data_block(disk.get(), block, size, offset) != ARCHIVE_OK) {
                    file.fail("cannot write '" + name + "': " + error_text(disk.get()));
                }
            });
        if (archive_write_finish_entry(disk.get()) != ARCHIVE_OK) {
            file.fail("cannot write '" + name + "': " + error_text(disk.get()));
        }
        if (regular_file) {
            unpacked_files.add(name, digest.finish());
        }
    }
    if (archive_write_close(disk.get()) != ARCHIVE_OK) {
        file.fail("cannot complete the unpacked files: " + error_text(disk.get()));
    }
    PayloadManifest manifest = parse_manifest(manifest_text, file);
    if (const auto mismatch = manifest_mismatch(manifest, unpacked_files)) {
        file.fail(*mismatch);
    }
    return manifest;
}

}  // namespace

UnpackedBundle::UnpackedBundle(platform::Platform& platform, std::string directory)
    : platform_(&platform), payload_{std::move(directory), {}} {}

UnpackedBundle::UnpackedBundle(UnpackedBundle&& other) noexcept
    : platform_(other.platform_),
      payload_{std::exchange(other.payload_.directory, std::string()),
               std::move(other.payload_.manifest)} {}

UnpackedBundle::~UnpackedBundle() {
    if (payload_.directory.empty()) {
        return;
    }
    try {
        platform_->remove_tree(payload_.directory);
    } catch (const std::exception&) {
        // Runs at exit or while another error unwinds; a leftover temporary folder must not
        // replace that outcome.
    }
}

UnpackedBundle unpack_bundle(platform::Platform& platform, const std::string& bundle_path,
                             std::uint64_t bundle_size) {
    BundleFile file(bundle_path);
    const BundleTrailer trailer = locate_archive(file, bundle_size);
    verify_checksum(file, trailer);
    UnpackedBundle unpacked(platform, platform.create_unpack_folder());
    unpacked.set_manifest(extract(file, trailer, unpacked.directory()));
    return unpacked;
}

std::optional<UnpackedBundle> unpack_bundle_if_present(platform::Platform& platform) {
    const std::optional<std::uint64_t> bundle_size = own_bundle_size();
    if (!bundle_size) {
        return std::nullopt;
    }
    return unpack_bundle(platform, platform.executable_path(), *bundle_size);
}

}  // namespace bundle
