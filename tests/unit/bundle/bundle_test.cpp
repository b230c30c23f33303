// Bundles written by the writer and unpacked by the reader: a faithful round trip with the
// payload manifest's SHA-256s handed over, the bundle size recorded in the program's marker, a
// program with an untouched marker taken as unbundled, unpacking that leaves the working
// directory alone and lets two bundles unpack at once, and truncated or damaged bundles,
// dangerous entries and manifests that do not match the archive refused, with the unpack folder
// removed and nothing written outside it.
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <latch>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "bundle/bundle_marker.h"
#include "bundle/bundle_reader.h"
#include "bundle/bundle_trailer.h"
#include "bundle/bundle_writer.h"
#include "bundle/marker_patch.h"
#include "bundle/payload_manifest.h"
#include "bundle/sha256.h"
#include "fake_platform.h"
#include "scoped_environment.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::write_file;

// Marker bytes as a string, so they can be spliced into program text and compared with it.
std::string marker_text(const bundle::MarkerBytes& marker) {
    return std::string(marker.begin(), marker.end());
}

// A program as the build leaves it: its marker untouched, somewhere inside.
const std::string PROGRAM_HEAD = "#!/bin/sh\necho the installer program\n";
// PROGRAM_BYTES is head, marker and tail; its size is the offset at which a bundle's archive
// starts.
const std::string PROGRAM_TAIL = "\nexit 0\n";
const std::string PROGRAM_BYTES =
    PROGRAM_HEAD + marker_text(bundle::unpatched_marker()) + PROGRAM_TAIL;

// The bundle size that the marker in the bundle's program records, as that program would read
// it from its own memory.
std::uint64_t recorded_bundle_size(const std::string& bundle_bytes) {
    // The expectation fails the test unless the marker is found exactly once; positions.at(0)
    // throws if none was found.
    const std::vector<std::size_t> positions = bundle::marker_positions(bundle_bytes);
    EXPECT_EQ(positions.size(), 1u);
    bundle::MarkerBytes marker{};
    std::copy_n(bundle_bytes.begin() + static_cast<std::ptrdiff_t>(positions.at(0)), marker.size(),
                marker.begin());
    // A marker that records no size comes back as 0 here.
    return bundle::marker_bundle_size(marker).value_or(0);
}

// Everything under root, relative, folders marked with a trailing '/'.
std::set<std::string> tree(const fs::path& root) {
    std::set<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = fs::relative(entry.path(), root).generic_string();
        // recursive_directory_iterator does not follow links, and a link to a folder is listed
        // without the '/', so a link is told apart from a real folder.
        entries.insert(entry.is_directory() && !entry.is_symlink() ? name + "/" : name);
    }
    return entries;
}

bool owner_can_execute(const fs::path& path) {
    // Only the owner's execute bit counts; fs::status follows links.
    return (fs::status(path).permissions() & fs::perms::owner_exec) != fs::perms::none;
}

// One entry of a hand-made archive.
struct RawEntry {
    std::string name;
    // Entries are regular files unless special_entry or symlink_entry sets another type.
    unsigned int type = AE_IFREG;
    std::string content;
    std::string symlink;
    std::string hardlink;
};

RawEntry file_entry(std::string name, std::string content) {
    RawEntry entry;
    entry.name = std::move(name);
    entry.content = std::move(content);
    return entry;
}

RawEntry special_entry(std::string name, unsigned int type) {
    RawEntry entry;
    entry.name = std::move(name);
    entry.type = type;
    return entry;
}

// A symbolic link carries its target and no data.
RawEntry symlink_entry(std::string name, std::string target) {
    RawEntry entry = special_entry(std::move(name), AE_IFLNK);
    entry.symlink = std::move(target);
    return entry;
}

RawEntry hardlink_entry(std::string name, std::string target) {
    // The type stays AE_IFREG: a hard link is a regular entry with a link target, which is why
    // make_archive leaves it out of the manifest.
    RawEntry entry;
    entry.name = std::move(name);
    entry.hardlink = std::move(target);
    return entry;
}

RawEntry manifest_entry(std::string text) {
    return file_entry(std::string(bundle::MANIFEST_ENTRY_NAME), std::move(text));
}

// Hex digest as a manifest line holds it; the upper-case case below shows that only lower-case
// digits are accepted.
std::string sha256_hex(const std::string& contents) {
    bundle::Sha256 digest;
    digest.update(contents);
    return bundle::to_hex(digest.finish());
}

// libarchive's write callback: appends each block to the std::string passed as client data and
// reports every byte written.
la_ssize_t append_to_string(archive*, void* client, const void* data, std::size_t size) {
    static_cast<std::string*>(client)->append(static_cast<const char*>(data), size);
    return static_cast<la_ssize_t>(size);
}

// An archive in the writer's format (gzip-compressed pax) holding exactly the given entries.
std::string make_raw_archive(const std::vector<RawEntry>& entries) {
    std::string bytes;
    // The unique_ptr frees the writer even when an expectation fails partway.
    std::unique_ptr<archive, int (*)(archive*)> writer(archive_write_new(), archive_write_free);
    archive_write_set_format_pax_restricted(writer.get());
    archive_write_add_filter_gzip(writer.get());
    // A last block of 1 byte keeps libarchive from padding the output to a full tar block, so the
    // archive ends where its compressed data ends.
    archive_write_set_bytes_in_last_block(writer.get(), 1);
    // Writes into bytes through append_to_string; no open or close callback is needed.
    EXPECT_EQ(
        archive_write_open2(writer.get(), &bytes, nullptr, append_to_string, nullptr, nullptr),
        ARCHIVE_OK);
    for (const RawEntry& raw : entries) {
        std::unique_ptr<archive_entry, void (*)(archive_entry*)> entry(archive_entry_new(),
                                                                       archive_entry_free);
        archive_entry_set_pathname(entry.get(), raw.name.c_str());
        archive_entry_set_filetype(entry.get(), raw.type);
        // Every hand-made entry gets mode 0644, so nothing in such an archive is executable.
        archive_entry_set_perm(entry.get(), 0644);
        if (!raw.symlink.empty()) {
            archive_entry_set_symlink(entry.get(), raw.symlink.c_str());
        }
        if (!raw.hardlink.empty()) {
            archive_entry_set_hardlink(entry.get(), raw.hardlink.c_str());
        }
        // Links, folders and special entries have empty content, so their size is 0.
        archive_entry_set_size(entry.get(), static_cast<la_int64_t>(raw.content.size()));
        EXPECT_EQ(archive_write_header(writer.get(), entry.get()), ARCHIVE_OK) << raw.name;
        archive_write_data(writer.get(), raw.content.data(), raw.content.size());
    }
    EXPECT_EQ(archive_write_close(writer.get()), ARCHIVE_OK);
    return bytes;
}

// The given entries followed, as the writer does it, by the manifest of their regular files.
std::string make_archive(std::vector<RawEntry> entries) {
    std::string manifest;
    for (const RawEntry& entry : entries) {
        // Only regular files without a hard link target get a line, in the order given: digest,
        // two spaces, name, newline.
        if (entry.type == AE_IFREG && entry.hardlink.empty()) {
            manifest += sha256_hex(entry.content) + "  " + entry.name + "\n";
        }
    }
    // The manifest goes last, where the writer places it.
    entries.push_back(manifest_entry(manifest));
    return make_raw_archive(entries);
}

// Every entry of a bundle's archive in order, with the contents of its regular files.
std::vector<std::pair<std::string, std::string>> archive_entries(const std::string& bundle_bytes,
                                                                 std::size_t archive_offset) {
    // The archive lies between the program and the fixed-size trailer; archive_offset is where the
    // program ends.
    const std::string archive_bytes = bundle_bytes.substr(
        archive_offset, bundle_bytes.size() - archive_offset - bundle::TRAILER_SIZE);
    std::unique_ptr<archive, int (*)(archive*)> reader(archive_read_new(), archive_read_free);
    archive_read_support_filter_gzip(reader.get());
    // Any tar format behind gzip opens, so both the writer's pax and make_raw_archive's output can
    // be read.
    archive_read_support_format_tar(reader.get());
    EXPECT_EQ(archive_read_open_memory(reader.get(), archive_bytes.data(), archive_bytes.size()),
              ARCHIVE_OK);
    std::vector<std::pair<std::string, std::string>> entries;
    archive_entry* entry = nullptr;
    while (archive_read_next_header(reader.get(), &entry) == ARCHIVE_OK) {
        // The buffer is sized from the header, so folders and links come back with an empty
        // string.
        std::string contents(static_cast<std::size_t>(archive_entry_size(entry)), '\0');
        archive_read_data(reader.get(), contents.data(), contents.size());
        entries.emplace_back(archive_entry_pathname(entry), contents);
    }
    return entries;
}

// Puts the process's working directory back where it was when the test began, whatever the test
// or the code under test did with it.
class WorkingDirectoryRestored {
  public:
    // The directory is taken at construction, so the object must be made before anything changes
    // it.
    WorkingDirectoryRestored() : previous_(fs::current_path()) {}
    WorkingDirectoryRestored(const WorkingDirectoryRestored&) = delete;
    WorkingDirectoryRestored& operator=(const WorkingDirectoryRestored&) = delete;
    ~WorkingDirectoryRestored() {
        std::error_code error;
        // The error_code form keeps the destructor from throwing; a failure becomes a test failure
        // instead.
        fs::current_path(previous_, error);
        EXPECT_FALSE(error) << "cannot return to " << previous_ << ": " << error.message();
    }

  private:
    fs::path previous_;
};

// The folder the process works in, as the kernel holds it: it has no name once removed.
std::pair<dev_t, ino_t> working_directory_identity() {
    // stat on "." identifies the folder by device and inode, which works even after it has been
    // removed and has no path.
    struct stat status {};
    EXPECT_EQ(::stat(".", &status), 0);
    return {status.st_dev, status.st_ino};
}

class BundleTest : public ::testing::Test {
  protected:
    // Members are set before this body runs, so TMPDIR already points at temp_folder; out receives
    // bundles and program is the marked input they are built from.
    BundleTest() {
        fs::create_directories(temp_folder);
        fs::create_directories(root / "out");
        write_file(program, PROGRAM_BYTES);
    }

    // Wraps arbitrary archive bytes in a bundle built from program, so tests can bundle archives
    // the writer itself would never make.
    void write_bundle_with_archive(const std::string& archive_bytes) {
        write_bundle_with_archive(archive_bytes, bundle_path);
    }

    void write_bundle_with_archive(const std::string& archive_bytes, const std::string& path) {
        bundle::BundleFileWriter writer(path, program.string());
        writer.append_archive_bytes(archive_bytes.data(), archive_bytes.size());
        writer.finish();
    }

    // Unpacking must fail naming the bundle and the reason, and leave every file as it was.
    void expect_refused(const std::string& reason, std::uint64_t recorded_size) {
        // A snapshot of everything under root, compared after the attempt, catches any file
        // written or left, a stray unpack folder in tmp included.
        const std::set<std::string> before = tree(root);
        try {
            bundle::unpack_bundle(platform, bundle_path, recorded_size);
            // Reached only when unpack_bundle returned; an exception other than BundleError
            // escapes and fails the test.
            ADD_FAILURE() << "unpacked a bundle that should be refused for: " << reason;
        } catch (const bundle::BundleError& error) {
            const std::string what = error.what();
            // The bundle path must appear in single quotes in the message.
            EXPECT_NE(what.find("'" + bundle_path + "'"), std::string::npos) << what;
            EXPECT_NE(what.find(reason), std::string::npos) << what;
        }
        EXPECT_EQ(tree(root), before);
    }

    test_support::FakePlatform platform;
    // root is taken from platform, declared just before it; members are set in declaration order,
    // so this order must stay.
    const fs::path root = platform.root();
    // Unpack folders are made here, so that an escape by ".." or an absolute path that points
    // into root would show up in tree(root).
    const fs::path temp_folder = root / "tmp";
    // TMPDIR holds for the fixture's whole life and is put back afterwards; the first test's check
    // that the unpack folder's parent is temp_folder rests on it.
    const ScopedEnvironment temp_variable{"TMPDIR", temp_folder.string()};
    const fs::path program = root / "in" / "installer";
    // Only the bundle is ever written into out, so tree(root / "out") shows whether a writer left
    // a file behind.
    const std::string bundle_path = (root / "out" / "Kelmora-Setup").string();
};

TEST_F(BundleTest, RoundTripKeepsContentsAndExecuteBitsInAPrivateFolderRemovedAfterwards) {
    const fs::path in = root / "in";
    // 300 KiB plus 17 bytes, filled with (i * 7919) % 251: byte 0 is 0 and byte 1 is 7919 % 251 =
    // 138, so the content is binary and not one repeated value.
    std::string big(300 * 1024 + 17, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) {
        big[i] = static_cast<char>((i * 7919) % 251);
    }
    const std::vector<std::pair<std::string, std::string>> files = {
        {"sqlite3.exe", "stand-in tool\n"},
        {"Kelmora-R4-installer.exe", "#!/bin/sh\nexit 0\n"},
        {"alembic.ini", "[alembic]\nscript_location = alembic\n"},
        {"alembic/versions/0001_first.sql", "CREATE TABLE t (id INTEGER);\n"},
        {"alembic/large.bin", big},
    };
    for (const auto& [name, content] : files) {
        write_file(in / name, content);
    }
    // An empty folder must survive the round trip, as alembic/empty/ in the tree below shows.
    fs::create_directories(in / "alembic" / "empty");
    // Only this file gets the execute bit, so the checks after unpacking show the bit is carried
    // per file.
    fs::permissions(in / "Kelmora-R4-installer.exe", fs::perms::owner_exec, fs::perm_options::add);

    // The folder alembic is passed whole; its files are named in the manifest by path relative to
    // in, such as alembic/large.bin.
    bundle::write_bundle(program.string(),
                         {(in / "sqlite3.exe").string(), (in / "Kelmora-R4-installer.exe").string(),
                          (in / "alembic.ini").string(), (in / "alembic").string()},
                         bundle_path);
    const std::string written = read_file(bundle_path);
    const std::uint64_t written_size = fs::file_size(bundle_path);
    // Writing patches the marker in place with the bundle's final size and leaves the program's
    // other bytes as they were.
    EXPECT_EQ(written.substr(0, PROGRAM_BYTES.size()),
              PROGRAM_HEAD + marker_text(bundle::patched_marker(written_size)) + PROGRAM_TAIL);
    EXPECT_EQ(recorded_bundle_size(written), written_size);
    EXPECT_TRUE(owner_can_execute(bundle_path));
    // Only the bundle is left in out, with no temporary file beside it.
    EXPECT_EQ(tree(root / "out"), std::set<std::string>{"Kelmora-Setup"});
    // As sha256sum prints the files' digests, sorted by name.
    const std::string expected_manifest =
        "306c6ca7407560340797866e077e053627ad409277d1b9da58106fce4cf717cb  "
        "Kelmora-R4-installer.exe\n"
        "d3c29fb4aa42a497defb486d65c5252cc9b63852484d6fcd7f5f7ed4be521b1a  alembic.ini\n"
        "e638c74fb718aac7db68b57cd04affebd99c4a198807ffec3244149c0459b98d  alembic/large.bin\n"
        "cb7bba9473513daa6e6daf9337f9d5822cbc95cac71c944b6bf85958041038e1  "
        "alembic/versions/0001_first.sql\n"
        "9f1abed7f8a8c264d86815d71bd0edc679bd3a675d0b923f56fa182c2a7f453a  sqlite3.exe\n";
    // Reads the archive back from just past the program bytes, where the writer appended it.
    const auto entries = archive_entries(written, PROGRAM_BYTES.size());
    ASSERT_FALSE(entries.empty());
    // Sorted by bytes: upper-case 'K' comes before 'a', and alembic.ini before alembic/large.bin
    // because '.' is below '/'; folders get no line.
    EXPECT_EQ(entries.back(),
              std::make_pair(std::string(bundle::MANIFEST_ENTRY_NAME), expected_manifest))
        << "the manifest is the archive's last entry";

    std::string folder;
    {
        // The block ends the UnpackedBundle; the checks after it show that its end removes the
        // folder.
        const bundle::UnpackedBundle unpacked =
            bundle::unpack_bundle(platform, bundle_path, written_size);
        folder = unpacked.directory();
        // The payload's directory is the unpack folder itself, and its manifest is the one read
        // from the archive.
        EXPECT_EQ(unpacked.payload().directory, folder);
        EXPECT_EQ(unpacked.payload().manifest.text(), expected_manifest);
        EXPECT_EQ(unpacked.payload().manifest.digest_of("alembic/large.bin"),
                  bundle::digest_from_hex(
                      "e638c74fb718aac7db68b57cd04affebd99c4a198807ffec3244149c0459b98d"));
        EXPECT_EQ(fs::path(folder).parent_path(), temp_folder);
        // Masked to the permission bits: the folder must be exactly read, write and execute for
        // the owner and nothing for anyone else.
        EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
        EXPECT_EQ(tree(folder),
                  (std::set<std::string>{"Kelmora-R4-installer.exe", "alembic.ini", "alembic/",
                                         "alembic/empty/", "alembic/large.bin", "alembic/versions/",
                                         "alembic/versions/0001_first.sql", "sqlite3.exe"}));
        for (const auto& [name, content] : files) {
            EXPECT_EQ(read_file(fs::path(folder) / name), content) << name;
        }
        EXPECT_TRUE(owner_can_execute(fs::path(folder) / "Kelmora-R4-installer.exe"));
        // sqlite3.exe had no execute bit in the input, so its name does not make it executable.
        EXPECT_FALSE(owner_can_execute(fs::path(folder) / "sqlite3.exe"));
    }
    EXPECT_FALSE(fs::exists(folder));
    // Nothing else was left in the temporary folder either.
    EXPECT_TRUE(tree(temp_folder).empty());
}

// This test program was built like the installer and never bundled: its marker is untouched, so
// it runs unbundled even from a file that holds a whole bundle.
TEST_F(BundleTest, ProgramWithUntouchedMarkerIsUnbundled) {
    EXPECT_EQ(bundle::marker_bundle_size(bundle::unpatched_marker()), std::nullopt);
    // own_bundle_size reads this test program's own marker, which was never patched, so there is
    // no size.
    EXPECT_EQ(bundle::own_bundle_size(), std::nullopt);
    write_bundle_with_archive(make_archive({file_entry("a.txt", "a\n")}));
    // Even pointed at a real bundle file, the unpatched marker decides and nothing is unpacked.
    platform.own_program = bundle_path;
    EXPECT_FALSE(bundle::unpack_bundle_if_present(platform).has_value());
    EXPECT_TRUE(tree(temp_folder).empty());
}

// Extraction writes every entry by its full path inside the unpack folder: it neither needs the
// process's working directory nor moves it, so even one that was removed stays where it is.
TEST_F(BundleTest, UnpackingNeitherNeedsNorMovesTheWorkingDirectory) {
    write_bundle_with_archive(
        make_archive({special_entry("tools", AE_IFDIR), file_entry("tools/a.exe", "a\n")}));
    // Made before the directory changes, so the test's starting directory is the one restored.
    const WorkingDirectoryRestored restored;
    const fs::path removed = root / "removed";
    fs::create_directories(removed);
    fs::current_path(removed);
    // From here the process works in a folder that no longer has a path.
    fs::remove(removed);
    const std::pair<dev_t, ino_t> before = working_directory_identity();

    const bundle::UnpackedBundle unpacked =
        bundle::unpack_bundle(platform, bundle_path, fs::file_size(bundle_path));
    // The same device and inode show the process still works in the removed folder.
    EXPECT_EQ(working_directory_identity(), before);
    EXPECT_EQ(tree(unpacked.directory()), (std::set<std::string>{"tools/", "tools/a.exe"}));
    EXPECT_EQ(read_file(fs::path(unpacked.directory()) / "tools" / "a.exe"), "a\n");
}

// libarchive refuses to write through a link anywhere on an entry's path, so entries are placed
// under the unpack folder's final path: a temporary folder reached through a link (as /tmp is on
// some systems) must not make every bundle fail.
TEST_F(BundleTest, UnpacksWhenTheTemporaryFolderIsReachedThroughALink) {
    write_bundle_with_archive(make_archive({file_entry("a.exe", "a\n")}));
    const fs::path linked_temp_folder = root / "linked-tmp";
    // linked-tmp is a link to tmp, so unpack folders are made in tmp while their path goes through
    // the link.
    fs::create_directory_symlink(temp_folder, linked_temp_folder);
    // Overrides TMPDIR for this test only; it ends before the fixture, which then restores its own
    // value.
    const ScopedEnvironment linked_temp_variable{"TMPDIR", linked_temp_folder.string()};

    const bundle::UnpackedBundle unpacked =
        bundle::unpack_bundle(platform, bundle_path, fs::file_size(bundle_path));
    // The folder handed back keeps the link in its path, as TMPDIR named it.
    EXPECT_EQ(fs::path(unpacked.directory()).parent_path(), linked_temp_folder);
    EXPECT_EQ(read_file(fs::path(unpacked.directory()) / "a.exe"), "a\n");
}

// Nothing an extraction relies on is shared by the whole process: two bundles unpacked at the
// same moment from two threads each land whole in their own folder.
TEST_F(BundleTest, TwoBundlesUnpackedAtOnceEachLandInTheirOwnFolder) {
    // Inside the test's own folder, so that an extraction that strays into the working directory
    // writes nowhere else.
    const WorkingDirectoryRestored restored;
    fs::create_directories(root / "work");
    fs::current_path(root / "work");
    // Each side pairs a bundle path with the 200 names its archive holds, which is the tree
    // expected after unpacking.
    struct Side {
        std::string bundle_path;
        std::set<std::string> names;
    };
    std::vector<Side> sides = {{bundle_path, {}}, {(root / "out" / "Other-Setup").string(), {}}};
    for (std::size_t side = 0; side < sides.size(); ++side) {
        std::vector<RawEntry> entries;
        for (int i = 0; i < 200; ++i) {
            // Names such as side0-0 and side1-199 differ between the sides, so a file that lands
            // in the other folder is caught.
            const std::string name = "side" + std::to_string(side) + "-" + std::to_string(i);
            entries.push_back(file_entry(name, name + "\n"));
            sides[side].names.insert(name);
        }
        write_bundle_with_archive(make_archive(entries), sides[side].bundle_path);
    }
    // A second fake platform, so the two threads share no platform object.
    test_support::FakePlatform other_platform;
    // The latch of 2 holds each thread until both have arrived, so the two unpacks start together.
    std::latch start(2);
    const auto unpack_at_once = [&](platform::Platform& os, const std::string& path) {
        // path is captured by value; os and start by reference, and they live until both futures
        // are read below.
        return std::async(std::launch::async, [&os, &start, path] {
            start.arrive_and_wait();
            return bundle::unpack_bundle(os, path, fs::file_size(path));
        });
    };
    std::future<bundle::UnpackedBundle> first = unpack_at_once(platform, sides[0].bundle_path);
    std::future<bundle::UnpackedBundle> second =
        unpack_at_once(other_platform, sides[1].bundle_path);

    // get waits for each thread and rethrows anything it threw.
    const bundle::UnpackedBundle first_unpacked = first.get();
    const bundle::UnpackedBundle second_unpacked = second.get();
    EXPECT_EQ(tree(first_unpacked.directory()), sides[0].names);
    EXPECT_EQ(tree(second_unpacked.directory()), sides[1].names);
}

TEST_F(BundleTest, DamagedBundleIsRefused) {
    const std::string good_archive = make_archive({file_entry("a.txt", std::string(5000, 'a'))});
    // Decodes the trailer from the file's last TRAILER_SIZE bytes, lets change edit one field and
    // writes it back encoded, so only that field is wrong.
    const auto rewrite_trailer = [](std::string& bytes,
                                    const std::function<void(bundle::BundleTrailer&)>& change) {
        bundle::TrailerBytes encoded;
        std::copy(bytes.end() - bundle::TRAILER_SIZE, bytes.end(), encoded.begin());
        // Dereferencing relies on the trailer decoding, which holds for the freshly written bundle
        // each case starts from.
        bundle::BundleTrailer trailer = *bundle::decode_trailer(encoded);
        change(trailer);
        encoded = bundle::encode_trailer(trailer);
        std::copy(encoded.begin(), encoded.end(), bytes.end() - bundle::TRAILER_SIZE);
    };
    // Makes a damage that truncates the file to the given size.
    const auto cut_to = [](std::size_t size) {
        return [size](std::string& bytes) { bytes.resize(size); };
    };
    // Where the archive ends and the trailer begins in an undamaged bundle.
    const std::size_t archive_end = PROGRAM_BYTES.size() + good_archive.size();
    struct DamageCase {
        const char* name;
        std::function<void(std::string&)> damage;
        std::string reason;
    };
    // Each case pairs a damage with part of the expected message; the first also checks the byte
    // count the message reports.
    const std::vector<DamageCase> cases = {
        {"cut after the program", cut_to(PROGRAM_BYTES.size()),
         "truncated or damaged: it holds " + std::to_string(PROGRAM_BYTES.size()) + " bytes"},
        {"cut in the archive", cut_to(PROGRAM_BYTES.size() + good_archive.size() / 3),
         "truncated or damaged: it holds"},
        {"cut after the archive", cut_to(archive_end), "truncated or damaged: it holds"},
        {"cut in the trailer", cut_to(archive_end + bundle::TRAILER_SIZE / 2),
         "truncated or damaged: it holds"},
        {"last byte lost", [](std::string& bytes) { bytes.pop_back(); },
         "truncated or damaged: it holds"},
        {"bytes appended", [](std::string& bytes) { bytes += "more"; },
         "truncated or damaged: it holds"},
        {"trailer overwritten",
         [](std::string& bytes) {
             // Zeros the whole trailer, which is reported as missing rather than as a size that
             // does not match.
             std::fill(bytes.end() - bundle::TRAILER_SIZE, bytes.end(), '\0');
         },
         "the bundle trailer at its end is missing"},
        {"a flipped archive byte",
         [&](std::string& bytes) { bytes[PROGRAM_BYTES.size() + good_archive.size() / 2] ^= 0x01; },
         "checksum does not match"},
        {"bytes lost before the trailer",
         [](std::string& bytes) { bytes.erase(bytes.size() - bundle::TRAILER_SIZE - 100, 100); },
         "truncated or damaged"},
        {"archive size beyond the file",
         [&](std::string& bytes) {
             // ~0ull - 8 is close to the largest 64-bit value, so adding the archive offset, which
             // is larger than 8 here, overflows; the reader must still refuse the bundle as
             // damaged.
             rewrite_trailer(bytes, [](bundle::BundleTrailer& t) { t.archive_size = ~0ull - 8; });
         },
         "truncated or damaged"},
        {"archive offset inside the program",
         [&](std::string& bytes) {
             // Moves the archive's start one byte back into the program.
             rewrite_trailer(bytes, [](bundle::BundleTrailer& t) { t.archive_offset -= 1; });
         },
         "truncated or damaged"},
        {"unknown format version",
         [&](std::string& bytes) {
             rewrite_trailer(bytes, [](bundle::BundleTrailer& t) { t.format_version = 3; });
         },
         "unknown bundle format version 3"},
        {"format from before the payload manifest",
         [&](std::string& bytes) {
             // Version 1 is refused with the same message as version 3.
             rewrite_trailer(bytes, [](bundle::BundleTrailer& t) { t.format_version = 1; });
         },
         "unknown bundle format version 1"},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a freshly written bundle, since the previous case damaged the
        // file.
        write_bundle_with_archive(good_archive);
        std::string bytes = read_file(bundle_path);
        // The size is read before the damage, as the program would have it from its own marker.
        const std::uint64_t recorded_size = recorded_bundle_size(bytes);
        c.damage(bytes);
        write_file(bundle_path, bytes);
        // Unpacked with the size the marker recorded, not the damaged file's size.
        expect_refused(c.reason, recorded_size);
    }
}

// The headers of a 64-bit Windows program, as far as signing touches them: the DOS header points
// to the PE signature; the optional header's data directory has 16 entries, the security entry
// (index 4) at optional-header offset 144 still empty.
constexpr std::size_t PE_OFFSET = 0x40;
// The security entry follows the 4-byte signature, the 20-byte file header and 144 bytes of
// optional header: 0x40 + 4 + 20 + 144 = 232.
constexpr std::size_t SECURITY_ENTRY_OFFSET = PE_OFFSET + 4 + 20 + 144;

std::string pe_program_headers() {
    // 0x200 zero bytes leave room for every field written below, the security entry included.
    std::string headers(0x200, '\0');
    // Writes value little-endian into size bytes at offset.
    const auto put = [&](std::size_t offset, std::uint32_t value, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) {
            headers[offset + i] = static_cast<char>(value >> (8 * i));
        }
    };
    headers[0] = 'M';
    headers[1] = 'Z';
    // 0x3C holds the offset of the PE signature.
    put(0x3C, PE_OFFSET, 4);
    headers.replace(PE_OFFSET, 4, std::string("PE\0\0", 4));
    put(PE_OFFSET + 4 + 16, 240, 2);   // size of the optional header
    put(PE_OFFSET + 24, 0x20B, 2);     // PE32+
    put(PE_OFFSET + 24 + 108, 16, 4);  // data directory entries
    return headers;
}

// What Authenticode signing does to a file: zero bytes up to the next multiple of 8, the
// certificate table there, and the security entry pointing to it.
void sign(std::string& bytes, const std::string& certificate_table) {
    // Pads with zeros to a multiple of 8: 1001 bytes become 1008, and a length already a multiple
    // of 8 stays as it is.
    bytes.resize((bytes.size() + 7) / 8 * 8, '\0');
    // The table's offset, then its size, each written little-endian into the security entry.
    const std::array<std::uint32_t, 2> entry = {
        static_cast<std::uint32_t>(bytes.size()),
        static_cast<std::uint32_t>(certificate_table.size())};
    for (std::size_t field = 0; field < entry.size(); ++field) {
        for (std::size_t i = 0; i < 4; ++i) {
            bytes[SECURITY_ENTRY_OFFSET + 4 * field + i] =
                static_cast<char>(entry[field] >> (8 * i));
        }
    }
    // The table goes at the padded end, where the entry now points.
    bytes += certificate_table;
}

// 584 bytes in all, itself a multiple of 8.
const std::string CERTIFICATE_TABLE = "\x48\x02\x00\x00\x00\x02\x02\x00" + std::string(576, 'c');

// Every alignment of the bundle's end: programs of 8 lengths in a row.
TEST_F(BundleTest, SignedBundleUnpacksWhateverPaddingItsSignatureNeeded) {
    const std::string archive = make_archive({file_entry("a.txt", "signed contents\n")});
    // The filler sits between the PE headers and the marked program, so each round shifts
    // everything after it by one byte.
    for (std::size_t filler = 0; filler < 8; ++filler) {
        SCOPED_TRACE("program filler " + std::to_string(filler));
        write_file(program, pe_program_headers() + std::string(filler, 'f') + PROGRAM_BYTES);
        write_bundle_with_archive(archive);
        std::string bytes = read_file(bundle_path);
        // The recorded size leaves out the padding and the certificate table that signing adds
        // next.
        const std::uint64_t recorded_size = recorded_bundle_size(bytes);
        sign(bytes, CERTIFICATE_TABLE);
        write_file(bundle_path, bytes);

        // Must succeed with the size recorded before signing.
        const bundle::UnpackedBundle unpacked =
            bundle::unpack_bundle(platform, bundle_path, recorded_size);
        EXPECT_EQ(read_file(fs::path(unpacked.directory()) / "a.txt"), "signed contents\n");
    }
}

// A signature vouches for nothing here: the archive's own checksum still guards its bytes, and
// nothing but the certificate table may follow the bundle.
TEST_F(BundleTest, SignedBundleWithAnythingElseAfterItOrADamagedArchiveIsRefused) {
    const std::string archive = make_archive({file_entry("a.txt", std::string(5000, 'a'))});
    // An odd program length, so that signing needs padding.
    write_file(program, pe_program_headers() + "odd" + PROGRAM_BYTES);
    // PE headers, three filler bytes and the program come before the archive, so archive bytes
    // start here.
    const std::size_t archive_start = pe_program_headers().size() + 3 + PROGRAM_BYTES.size();
    // Rewrites the security entry's offset and size, little-endian, in place.
    const auto set_security_entry = [](std::string& bytes, std::uint32_t offset,
                                       std::uint32_t size) {
        for (std::size_t i = 0; i < 4; ++i) {
            bytes[SECURITY_ENTRY_OFFSET + i] = static_cast<char>(offset >> (8 * i));
            bytes[SECURITY_ENTRY_OFFSET + 4 + i] = static_cast<char>(size >> (8 * i));
        }
    };
    struct SignedCase {
        const char* name;
        std::function<void(std::string&, std::uint64_t bundle_size)> damage;
        std::string reason;
    };
    const std::vector<SignedCase> cases = {
        {"bytes appended after the signature",
         [](std::string& bytes, std::uint64_t) { bytes += "more"; },
         "truncated or damaged: it holds"},
        {"signature cut short",
         [](std::string& bytes, std::uint64_t) { bytes.resize(bytes.size() - 8); },
         "truncated or damaged: it holds"},
        {"a non-zero byte in the padding",
         [](std::string& bytes, std::uint64_t bundle_size) { bytes[bundle_size] = 'x'; },
         "truncated or damaged: it holds"},
        {"eight more bytes before the signature",
         [&](std::string& bytes, std::uint64_t bundle_size) {
             // The offset signing chose for the table; eight zeros go in before it and the entry
             // is moved to match, so only the padding's length is wrong.
             const std::uint64_t table = (bundle_size + 7) / 8 * 8;
             bytes.insert(table, 8, '\0');
             set_security_entry(bytes, static_cast<std::uint32_t>(table + 8),
                                static_cast<std::uint32_t>(CERTIFICATE_TABLE.size()));
         },
         "truncated or damaged: it holds"},
        {"security entry removed",
         [&](std::string& bytes, std::uint64_t) { set_security_entry(bytes, 0, 0); },
         "truncated or damaged: it holds"},
        {"a changed archive byte",
         [&](std::string& bytes, std::uint64_t) {
             // Lands inside the archive, since archive_start already skips headers, filler and
             // program.
             bytes[archive_start + archive.size() / 2] ^= 0x20;
         },
         "checksum does not match"},
    };
    for (const SignedCase& c : cases) {
        SCOPED_TRACE(c.name);
        write_bundle_with_archive(archive);
        std::string bytes = read_file(bundle_path);
        const std::uint64_t recorded_size = recorded_bundle_size(bytes);
        // A recorded size that is not a multiple of 8 makes signing add padding, which the padding
        // case writes into at bundle_size.
        ASSERT_NE(recorded_size % 8, 0u);
        sign(bytes, CERTIFICATE_TABLE);
        // Damage comes after signing, so the security entry already points at the table.
        c.damage(bytes, recorded_size);
        write_file(bundle_path, bytes);
        expect_refused(c.reason, recorded_size);
    }
}

// Damage that the archive cannot show by itself: another well-formed archive of the same length
// in the place of the bundled one, its manifest matching its own files. Only the trailer's CRC-32
// of the archive that was bundled tells them apart.
TEST_F(BundleTest, AnotherWellFormedArchiveOfTheSameLengthIsRefusedByTheChecksum) {
    const std::string original_content = "setup program, build 1\n" + std::string(3000, 'x');
    const std::string bundled = make_archive({file_entry("setup.exe", original_content)});
    std::string replacement;
    // Changes one character at a time until the compressed archive comes out the same length as
    // the bundled one.
    for (std::size_t changed = 0; changed < original_content.size(); ++changed) {
        std::string content = original_content;
        // The character at the tried position becomes '2'; the first try, index 0, turns 's' into
        // '2'.
        content[changed] = '2';
        replacement = make_archive({file_entry("setup.exe", content)});
        if (replacement.size() == bundled.size()) {
            break;
        }
    }
    ASSERT_EQ(replacement.size(), bundled.size()) << "no replacement of the same length found";

    // Bundled on its own, the replacement unpacks: nothing in it is damaged.
    write_bundle_with_archive(replacement);
    // The replacement is sound: bundled alone it unpacks with its own size.
    EXPECT_NO_THROW(bundle::unpack_bundle(platform, bundle_path, fs::file_size(bundle_path)));

    write_bundle_with_archive(bundled);
    std::string bytes = read_file(bundle_path);
    const std::uint64_t recorded_size = recorded_bundle_size(bytes);
    // Puts the replacement where the bundled archive was, so the trailer and the marker are still
    // those of the original bundle.
    bytes.replace(PROGRAM_BYTES.size(), replacement.size(), replacement);
    write_file(bundle_path, bytes);
    expect_refused("the archive's checksum does not match", recorded_size);
}

// The archive bytes below pass the checksum; the archive itself is what must be refused.
TEST_F(BundleTest, DamagedArchiveAndDangerousEntriesAreRefused) {
    const RawEntry harmless = file_entry("ok.txt", "fine\n");
    const std::string good_archive =
        make_archive({harmless, file_entry("b.txt", std::string(20000, 'b'))});
    // An absolute path inside root, so a file written there would show in tree(root).
    const std::string outside = (root / "abs-escape").string();
    struct ArchiveCase {
        const char* name;
        std::string archive_bytes;
        std::string reason;
    };
    const std::vector<ArchiveCase> cases = {
        {"not an archive", std::string(2000, 'z'), "damaged archive"},
        {"archive cut short", good_archive.substr(0, good_archive.size() / 2), "damaged archive"},
        {"parent folder", make_archive({harmless, file_entry("../escape", "x")}),
         "entry '../escape' would land outside the unpack folder"},
        {"parent folder deeper in the name",
         make_archive({harmless, file_entry("a/../../escape", "x")}),
         "entry 'a/../../escape' would land outside the unpack folder"},
        {"absolute path", make_archive({harmless, file_entry(outside, "x")}),
         "entry '" + outside + "' has an absolute path"},
        {"Windows separators", make_archive({harmless, file_entry("..\\escape", "x")}),
         "entry '..\\escape' is not a plain relative path"},
        {"symbolic link, then a file through it",
         make_archive(
             {harmless, symlink_entry("link", root.string()), file_entry("link/escape", "x")}),
         "entry 'link' is a symbolic link"},
        {"hard link to a file outside",
         make_archive({harmless, hardlink_entry("hard", program.string())}),
         "entry 'hard' is a hard link"},
        {"device file", make_archive({harmless, special_entry("device", AE_IFCHR)}),
         "entry 'device' is not a regular file or folder"},
        {"named pipe", make_archive({harmless, special_entry("pipe", AE_IFIFO)}),
         "entry 'pipe' is not a regular file or folder"},
    };
    for (const ArchiveCase& c : cases) {
        SCOPED_TRACE(c.name);
        write_bundle_with_archive(c.archive_bytes);
        // The writer wraps each archive in a fresh bundle and the file's own size is passed, so
        // only the archive's contents can be refused.
        expect_refused(c.reason, fs::file_size(bundle_path));
    }
}

// The manifest is what the installer checks each payload file against before it copies or starts
// it, so it must describe exactly the files unpacked.
TEST_F(BundleTest, ManifestThatDoesNotMatchTheArchiveIsRefused) {
    const RawEntry a = file_entry("a.txt", "contents of a\n");
    const RawEntry b = file_entry("tools/b.exe", std::string(20000, 'b'));
    const RawEntry folder = special_entry("tools", AE_IFDIR);
    // Lines in the writer's form: digest, two spaces, name, newline.
    const std::string a_line = sha256_hex(a.content) + "  a.txt\n";
    const std::string b_line = sha256_hex(b.content) + "  tools/b.exe\n";
    // A digest line for a file no entry holds.
    const std::string ghost_line = sha256_hex("ghost") + "  ghost.exe\n";
    struct ManifestCase {
        const char* name;
        std::vector<RawEntry> entries;
        std::string reason;
    };
    // Entries go to make_raw_archive as listed, so each manifest, or its absence, is exactly as
    // written; the folder tools gets no line, since only files are listed.
    const std::vector<ManifestCase> cases = {
        {"no manifest", {a, folder, b}, "the archive holds no payload manifest"},
        {"a file left out",
         {a, folder, b, manifest_entry(a_line)},
         "the payload manifest does not list 'tools/b.exe'"},
        {"another file's digest",
         {a, folder, b, manifest_entry(sha256_hex(b.content) + "  a.txt\n" + b_line)},
         "the payload manifest's SHA-256 of 'a.txt' does not match its contents"},
        {"a file the archive does not hold",
         {a, folder, b, manifest_entry(a_line + ghost_line + b_line)},
         "the payload manifest lists 'ghost.exe', which the archive does not hold"},
        {"manifest before its files, then a file it does not list",
         {manifest_entry(a_line), a, file_entry("late.exe", "late")},
         "the payload manifest does not list 'late.exe'"},
        {"two manifests",
         {a, folder, b, manifest_entry(a_line + b_line), manifest_entry(a_line + b_line)},
         "the archive holds two payload manifests"},
        {"a line without its name",
         {a, folder, b, manifest_entry(a_line + sha256_hex(b.content) + "  \n")},
         "the payload manifest is damaged: line 2 is not \"<SHA-256>  <name>\""},
        {"upper-case digits",
         {a, manifest_entry("E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855  "
                            "a.txt\n")},
         "the payload manifest is damaged: line 1 is not"},
        {"no line end after the last line",
         {a, manifest_entry(a_line.substr(0, a_line.size() - 1))},
         "the payload manifest is damaged: line 1 is not"},
        {"a name listed twice",
         {a, manifest_entry(a_line + a_line)},
         "the payload manifest is damaged: line 2 lists 'a.txt' again"},
        {"manifest as a folder",
         {a, special_entry(std::string(bundle::MANIFEST_ENTRY_NAME), AE_IFDIR)},
         "entry 'payload.sha256' is not a regular file"},
    };
    for (const ManifestCase& c : cases) {
        SCOPED_TRACE(c.name);
        // make_raw_archive, not make_archive, so no manifest is added for the case.
        write_bundle_with_archive(make_raw_archive(c.entries));
        expect_refused(c.reason, fs::file_size(bundle_path));
    }
}

TEST_F(BundleTest, WriterRefusesWhatItCannotBundleAndLeavesNoFile) {
    write_file(root / "in" / "tool.exe", "tool\n");
    // A link to an existing file; the writer refuses it although its target is fine.
    fs::create_symlink(root / "in" / "tool.exe", root / "in" / "linked.exe");
    // A program with no marker, and next one with the marker twice, since PROGRAM_BYTES carries it
    // once.
    write_file(root / "in" / "unmarked", PROGRAM_HEAD + PROGRAM_TAIL);
    write_file(root / "in" / "twice-marked", PROGRAM_BYTES + PROGRAM_BYTES);
    // A payload file whose name is the manifest's entry name.
    write_file(root / "in" / "payload.sha256", "a payload file of the manifest's name\n");
    struct WriterCase {
        const char* name;
        std::string program;
        std::vector<std::string> payload;
        std::string named_in_error;
    };
    const std::vector<WriterCase> cases = {
        {"missing program",
         (root / "in" / "nothing").string(),
         {(root / "in" / "tool.exe").string()},
         (root / "in" / "nothing").string()},
        {"missing payload file",
         program.string(),
         {(root / "in" / "missing.exe").string()},
         (root / "in" / "missing.exe").string()},
        {"symbolic link in the payload",
         program.string(),
         {(root / "in" / "linked.exe").string()},
         (root / "in" / "linked.exe").string()},
        {"program without the bundle marker",
         (root / "in" / "unmarked").string(),
         {(root / "in" / "tool.exe").string()},
         "must carry the bundle marker exactly once, not 0 times"},
        {"program with two bundle markers",
         (root / "in" / "twice-marked").string(),
         {(root / "in" / "tool.exe").string()},
         "must carry the bundle marker exactly once, not 2 times"},
        {"payload file named like the manifest",
         program.string(),
         {(root / "in" / "tool.exe").string(), (root / "in" / "payload.sha256").string()},
         (root / "in" / "payload.sha256").string() +
             "' would take the name of the payload manifest"},
    };
    for (const WriterCase& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            bundle::write_bundle(c.program, c.payload, bundle_path);
            ADD_FAILURE() << "wrote a bundle";
        } catch (const bundle::BundleError& error) {
            const std::string what = error.what();
            // Every refusal names the bundle it did not write, and the case's file or reason.
            EXPECT_NE(what.find(bundle_path), std::string::npos) << what;
            EXPECT_NE(what.find(c.named_in_error), std::string::npos) << what;
        }
        // No bundle, not even part of one, is left in out after a refusal.
        EXPECT_TRUE(tree(root / "out").empty());
    }
}

}  // namespace
