// Unpacking a bundle's archive; see bundle_extraction.h.
#include "bundle/bundle_extraction.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "bundle/archive_handles.h"
#include "bundle/entry_check.h"
#include "bundle/sha256.h"
#include "platform/native_path.h"

namespace bundle {
namespace {

constexpr std::size_t CHUNK_SIZE = 64 * 1024;

// libarchive's own guards, on top of the unpack rule: no ".." and no link anywhere on an entry's
// path, the unpack folder's own path included (hence its final path). Absolute paths are let
// through: every entry is handed over under the unpack folder's absolute path, once the unpack
// rule has refused archive names that are absolute or leave the folder. Ownership, exact modes
// (set-user-ID and the like) and times are deliberately not restored.
constexpr int EXTRACT_FLAGS = ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS;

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

// Points the entry at its place inside `folder`. Given as UTF-16 on Windows, where libarchive
// would otherwise read the text in the ANSI code page, which may not hold the user's folder name.
void place_in_folder(archive_entry* entry, const std::filesystem::path& folder,
                     const std::string& name) {
    const std::filesystem::path target = (folder / platform::native_path(name)).make_preferred();
#ifdef _WIN32
    archive_entry_copy_pathname_w(entry, target.c_str());
#else
    archive_entry_copy_pathname(entry, target.c_str());
#endif
}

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

}  // namespace

PayloadManifest extract_payload(BundleFile& file, const BundleTrailer& trailer,
                                const std::string& folder) {
    const std::filesystem::path folder_path = platform::native_path(folder);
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
        place_in_folder(entry, folder_path, name);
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

}  // namespace bundle
