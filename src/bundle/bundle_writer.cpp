// The bundle writer; see bundle_writer.h.
#include "bundle/bundle_writer.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "bundle/archive_handles.h"
#include "bundle/bundle_error.h"
#include "bundle/bundle_trailer.h"
#include "bundle/marker_patch.h"
#include "bundle/payload_manifest.h"
#include "bundle/sha256.h"
#include "platform/native_path.h"

namespace bundle {
namespace {

namespace fs = std::filesystem;

// Size of the stack buffer through which add_file reads each payload file into the archive and the
// digest.
constexpr std::size_t CHUNK_SIZE = 64 * 1024;

// The program is held whole, so that its marker is found wherever it lies; programs are small.
std::optional<std::string> read_whole_file(const std::string& path) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(platform::native_path(path), error);
    std::ifstream in(platform::native_path(path), std::ios::binary);
    // A failed size query and a failed open are refused alike, so the size used below always comes
    // from a successful call.
    if (error || !in) {
        return std::nullopt;
    }
    std::string bytes(static_cast<std::size_t>(size), '\0');
    // Exactly `size` bytes must be read and then end of file must follow. A program of 1000 bytes
    // that grew to 1010 reads 1000 bytes, then peek finds a byte and the read is refused; if it
    // shrank, the read itself fails.
    if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())) ||
        in.peek() != std::ifstream::traits_type::eof()) {
        return std::nullopt;
    }
    return bytes;
}

// libarchive's write callback, with `client` being the BundleFileWriter handed to
// archive_write_open2. An exception must not pass through libarchive's C code, so it becomes the
// archive's error and -1; the libarchive call then fails, and fail() appends that message through
// archive_error_string.
la_ssize_t write_to_bundle(archive* handle, void* client, const void* data, std::size_t size) {
    try {
        static_cast<BundleFileWriter*>(client)->append_archive_bytes(data, size);
        return static_cast<la_ssize_t>(size);
    } catch (const std::exception& error) {
        archive_set_error(handle, EIO, "%s", error.what());
        return -1;
    }
}

// Streams the payload into a libarchive writer whose output goes into the bundle.
class PayloadArchive {
  public:
    explicit PayloadArchive(BundleFileWriter& bundle)
        : bundle_(bundle), writer_(archive_write_new()) {
        // The archive is pax in its restricted form and gzip-compressed; one byte in the last
        // block leaves the final block unpadded, so the archive ends with its last compressed
        // byte.
        if (!writer_ || archive_write_set_format_pax_restricted(writer_.get()) != ARCHIVE_OK ||
            archive_write_add_filter_gzip(writer_.get()) != ARCHIVE_OK ||
            archive_write_set_bytes_in_last_block(writer_.get(), 1) != ARCHIVE_OK ||
            archive_write_open2(writer_.get(), &bundle_, nullptr, write_to_bundle, nullptr,
                                nullptr) != ARCHIVE_OK) {
            fail("cannot start the archive");
        }
    }

    void add(const fs::path& source, const std::string& name) {
        std::error_code error;
        // symlink_status does not follow a link, so a link lands in the last branch and is
        // refused. A missing path is tested before `error` because symlink_status reports it there
        // too.
        const fs::file_status status = fs::symlink_status(source, error);
        if (status.type() == fs::file_type::not_found) {
            fail("'" + platform::utf8_text(source) + "' does not exist");
        }
        if (error) {
            fail("cannot read '" + platform::utf8_text(source) + "': " + error.message());
        }
        if (fs::is_directory(status)) {
            add_folder(source, name);
        } else if (fs::is_regular_file(status)) {
            add_file(source, name, status);
        } else {
            fail("'" + platform::utf8_text(source) + "' is not a regular file or folder");
        }
    }

    // Adds the payload manifest of every file added, then completes the archive.
    void close() {
        // Written only after every payload item has been added, so the manifest lists each file
        // that add_file put in the archive.
        const std::string text = manifest_.text();
        ArchiveEntry entry = new_entry(std::string(MANIFEST_ENTRY_NAME), AE_IFREG, false);
        archive_entry_set_size(entry.get(), static_cast<la_int64_t>(text.size()));
        write_header(entry.get());
        // Closing flushes the gzip stream through write_to_bundle, so these last bytes also reach
        // the bundle's size and CRC.
        if (archive_write_data(writer_.get(), text.data(), text.size()) < 0 ||
            archive_write_close(writer_.get()) != ARCHIVE_OK) {
            fail("cannot complete the archive");
        }
    }

  private:
    [[noreturn]] void fail(const std::string& what) const {
        // When write_to_bundle failed, this detail carries the message of the exception it caught.
        const char* detail = archive_error_string(writer_.get());
        throw BundleError("cannot write bundle '" + bundle_.output_path() + "': " + what +
                          (detail != nullptr ? std::string(": ") + detail : std::string()));
    }

    // Every entry is owned by the user who unpacks it; only the execute bit is carried over.
    ArchiveEntry new_entry(const std::string& name, unsigned int type, bool executable) const {
        ArchiveEntry entry(archive_entry_new());
        archive_entry_set_pathname_utf8(entry.get(), name.c_str());
        archive_entry_set_filetype(entry.get(), type);
        // No owner, group or time is set, only the file type and one of two fixed modes.
        archive_entry_set_perm(entry.get(), executable ? 0755 : 0644);
        return entry;
    }

    void write_header(archive_entry* entry) {
        if (archive_write_header(writer_.get(), entry) != ARCHIVE_OK) {
            fail(std::string("cannot add '") + archive_entry_pathname_utf8(entry) + "'");
        }
    }

    void add_folder(const fs::path& source, const std::string& name) {
        // The folder's header goes before its children, so the archive names every folder before
        // anything inside it.
        ArchiveEntry entry = new_entry(name, AE_IFDIR, true);
        write_header(entry.get());
        std::vector<fs::path> children;
        std::error_code error;
        for (fs::directory_iterator it(source, error), end; !error && it != end;
             it.increment(error)) {
            children.push_back(it->path());
        }
        if (error) {
            fail("cannot list '" + platform::utf8_text(source) + "': " + error.message());
        }
        // Sorted, so that the same sources give the same archive.
        std::sort(children.begin(), children.end());
        for (const fs::path& child : children) {
            // Child names are always joined with "/", whatever the platform's separator, so
            // archive names take one form.
            add(child, name + "/" + platform::utf8_text(child.filename()));
        }
    }

    void add_file(const fs::path& source, const std::string& name, const fs::file_status& status) {
        std::ifstream in(source, std::ios::binary);
        std::error_code error;
        // The size is taken before the header, which must state it; the bytes actually read are
        // compared with it below.
        const std::uintmax_t size = fs::file_size(source, error);
        if (!in || error) {
            fail("cannot read '" + platform::utf8_text(source) + "'");
        }
        // Only the owner's execute bit chooses between 0755 and 0644.
        const bool executable = (status.permissions() & fs::perms::owner_exec) != fs::perms::none;
        ArchiveEntry entry = new_entry(name, AE_IFREG, executable);
        archive_entry_set_size(entry.get(), static_cast<la_int64_t>(size));
        write_header(entry.get());
        // Hashed as archived: the manifest vouches for exactly the bytes in the archive.
        Sha256 digest;
        std::array<char, CHUNK_SIZE> buffer;
        std::uintmax_t written = 0;
        // A 100000-byte file is read as 65536 bytes and then 34464 bytes, after which the stream
        // hits end of file and the loop stops; a zero-byte read writes nothing.
        while (in) {
            in.read(buffer.data(), buffer.size());
            const auto got = static_cast<std::size_t>(in.gcount());
            if (got > 0 && archive_write_data(writer_.get(), buffer.data(), got) < 0) {
                fail("cannot add '" + name + "'");
            }
            digest.update(std::string_view(buffer.data(), got));
            written += got;
        }
        // A file that grew or shrank after its size was taken no longer matches the size in its
        // header and is refused.
        if (in.bad() || written != size) {
            fail("cannot read '" + platform::utf8_text(source) +
                 "' (it changed while being bundled)");
        }
        manifest_.add(name, digest.finish());
    }

    BundleFileWriter& bundle_;
    ArchiveWriter writer_;
    PayloadManifest manifest_;
};

}  // namespace

BundleFileWriter::BundleFileWriter(const std::string& output_path, const std::string& program_path)
    : output_path_(output_path), partial_path_(output_path + ".partial") {
    const std::optional<std::string> program_bytes = read_whole_file(program_path);
    if (!program_bytes) {
        fail("cannot read the program '" + program_path + "'");
    }
    const std::string& program = *program_bytes;
    // The marker must be found exactly once, since finish() patches it at this single offset.
    const std::vector<std::size_t> markers = marker_positions(program);
    if (markers.size() != 1) {
        fail("the program '" + program_path + "' must carry the bundle marker exactly once, not " +
             std::to_string(markers.size()) + " times");
    }
    marker_offset_ = markers.front();
    // Everything goes to output_path + ".partial", so output_path itself is touched only by the
    // rename in finish().
    out_.open(platform::native_path(partial_path_), std::ios::binary | std::ios::trunc);
    if (!out_) {
        fail("cannot create '" + partial_path_ + "'");
    }
    out_.write(program.data(), static_cast<std::streamsize>(program.size()));
    if (!out_) {
        // The partial file is removed here because a constructor that throws never runs the
        // destructor.
        discard_partial_file();
        fail("cannot copy the program '" + program_path + "'");
    }
    // The archive begins right after the program's last byte.
    archive_offset_ = program.size();
}

BundleFileWriter::~BundleFileWriter() {
    // Any failure before finish() completes leaves finished_ false, so the partial file is
    // removed.
    if (!finished_) {
        discard_partial_file();
    }
}

void BundleFileWriter::discard_partial_file() {
    // The stream is closed first so that it no longer holds the file it removes.
    out_.close();
    std::error_code ignored;
    fs::remove(platform::native_path(partial_path_), ignored);
}

void BundleFileWriter::append_archive_bytes(const void* data, std::size_t size) {
    out_.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out_) {
        fail("cannot write to '" + partial_path_ + "'");
    }
    // Size and CRC follow every byte appended, so the trailer describes exactly the archive bytes
    // in the file.
    archive_crc_.update(data, size);
    archive_size_ += size;
}

void BundleFileWriter::finish() {
    const TrailerBytes trailer =
        encode_trailer(BundleTrailer{archive_offset_, archive_size_, archive_crc_.value()});
    out_.write(reinterpret_cast<const char*>(trailer.data()), trailer.size());
    // The marker records the whole file's size: a 200000-byte program with a 50000-byte archive
    // gives 200000 + 50000 + 32 = 250032.
    const MarkerBytes marker = patched_marker(archive_offset_ + archive_size_ + TRAILER_SIZE);
    // The marker lies inside the program copy at the start of the file; seekp goes back to it and
    // overwrites its 24 bytes.
    out_.seekp(static_cast<std::streamoff>(marker_offset_));
    out_.write(reinterpret_cast<const char*>(marker.data()), marker.size());
    out_.close();
    // close() flushes the stream, so this check also catches a failure of the trailer or marker
    // writes above.
    if (!out_) {
        fail("cannot write to '" + partial_path_ + "'");
    }
    std::error_code error;
    fs::permissions(platform::native_path(partial_path_),
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec,
                    error);
    // The rename is tried only when the permissions were set, so the finished file has mode 0755.
    if (!error) {
        fs::rename(platform::native_path(partial_path_), platform::native_path(output_path_),
                   error);
    }
    if (error) {
        fail("cannot put '" + partial_path_ + "' in place: " + error.message());
    }
    finished_ = true;
}

void BundleFileWriter::fail(const std::string& reason) const {
    throw BundleError("cannot write bundle '" + output_path_ + "': " + reason);
}

void write_bundle(const std::string& program_path, const std::vector<std::string>& payload_paths,
                  const std::string& output_path) {
    BundleFileWriter bundle(output_path, program_path);
    PayloadArchive payload(bundle);
    for (const std::string& payload_path : payload_paths) {
        const fs::path source = platform::native_path(payload_path);
        const std::string name = platform::utf8_text(source.filename());
        // Only top-level names are checked; a name equal to the manifest's would give two archive
        // entries under that name.
        if (name == MANIFEST_ENTRY_NAME) {
            bundle.fail("'" + payload_path + "' would take the name of the payload manifest");
        }
        payload.add(source, name);
    }
    // close() must come before finish(): it sends the manifest and the end of the gzip stream
    // through append_archive_bytes, and those bytes must be counted before the trailer is encoded.
    payload.close();
    bundle.finish();
}

}  // namespace bundle
