// End to end: the bundled installer <APP_NAME_SIMPLE>-Setup carries everything it needs, so it
// installs from any working directory and leaves no unpack folder behind; a damaged or truncated
// bundle is refused before the banner, with a notice and a log in the temporary folder.
#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "bundle/bundle_trailer.h"
#include "installer_copy.h"
#include "migrations/script_directory.h"
#include "sandbox.h"
#include "sql_data/variants.h"

namespace {

namespace fs = std::filesystem;
using test_support::payload_tool_files;
using test_support::read_file;
using test_support::RunResult;
using test_support::Sandbox;
using test_support::write_file;

// INSTALLER_SETUP_BUNDLE is the bundle under test; its folder also holds the tool files it should
// install, and SOURCE_DIR's alembic folder gives the expected head revision.
const std::string BUNDLE = INSTALLER_SETUP_BUNDLE;
const std::string SOURCE_DIR = INSTALLER_SOURCE_DIR;
// A std::string copy, so the paths below can be joined with operator+.
const std::string APP_NAME_SIMPLE(sql_data::APP_NAME_SIMPLE);

// Names only, one level deep; directory_iterator throws when the folder does not exist, so every
// folder checked with this must exist.
std::vector<std::string> entries_of(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

// A folder with nothing in it, alembic.ini least of all.
std::string empty_working_directory(const Sandbox& sandbox) {
    // create_directories does nothing when the folder exists already, so repeated calls in one
    // sandbox are harmless.
    const std::string folder = sandbox.path("empty");
    fs::create_directories(folder);
    return folder;
}

// execAndGet returns the first column of the first row, so only the first row's version_num is
// read.
std::string revision_of(const std::string& database) {
    SQLite::Database db(database, SQLite::OPEN_READONLY);
    return db.execAndGet("SELECT version_num FROM alembic_version").getString();
}

TEST(Bundle, InstallsEverythingFromAnyWorkingDirectoryAndRemovesItsUnpackFolder) {
    const Sandbox sandbox;
    // Run from an empty folder, the bundle cannot lean on files in its working directory.
    const RunResult result = sandbox.run(BUNDLE, empty_working_directory(sandbox));
    ASSERT_EQ(result.exit_status, 0) << result.out << result.err;
    EXPECT_NE(result.err.find("✅ Installation Completed Successfully"), std::string::npos)
        << result.err;

    const fs::path build_bin = fs::path(BUNDLE).parent_path();
    const std::string installation_folder = sandbox.program_files() + "/" + APP_NAME_SIMPLE;
    // Each tool file must be installed byte for byte as built beside the bundle.
    for (const std::string& name : payload_tool_files()) {
        EXPECT_EQ(read_file(installation_folder + "/" + name), read_file(build_bin / name)) << name;
    }
    EXPECT_TRUE(fs::exists(installation_folder + "/" + APP_NAME_SIMPLE +
                           "-APP/installed-by-standin-setup.txt"));
    EXPECT_EQ(revision_of(sandbox.app_data() + "/Kelmtemp/database.db"),
              migrations::ScriptDirectory(SOURCE_DIR + "/alembic").get_current_head());
    // An empty temporary folder shows the unpack folder was removed and nothing else was left
    // there.
    EXPECT_TRUE(entries_of(sandbox.path("tmp")).empty());
}

// Where the archive lies in an intact bundle, as its trailer says.
bundle::BundleTrailer trailer_of(const std::string& bytes) {
    // The trailer fills the last TRAILER_SIZE bytes; value() throws when they do not decode, so a
    // bad intact bundle fails the test here.
    bundle::TrailerBytes encoded{};
    std::copy(bytes.end() - bundle::TRAILER_SIZE, bytes.end(), encoded.begin());
    return bundle::decode_trailer(encoded).value();
}

TEST(Bundle, ADamagedOrTruncatedBundleIsRefusedBeforeTheBanner) {
    const std::string intact = read_file(BUNDLE);
    const bundle::BundleTrailer trailer = trailer_of(intact);
    struct DamageCase {
        const char* name;
        std::function<void(std::string&)> damage;
        std::string reason;
    };
    const std::vector<DamageCase> cases = {
        {"archive bytes flipped",
         [&](std::string& bytes) {
             // Sixteen bytes from the archive's middle are XORed with 0x5A; the size stays, so
             // only the checksum can notice: with offset 1000 and size 400, bytes 1200 to 1215
             // change.
             for (std::uint64_t i = 0; i < 16; ++i) {
                 bytes[trailer.archive_offset + trailer.archive_size / 2 + i] ^= 0x5A;
             }
         },
         "checksum does not match"},
        {"cut in the archive",
         [&](std::string& bytes) {
             // Cut at the archive's midpoint, dropping its second half and the trailer.
             bytes.resize(trailer.archive_offset + trailer.archive_size / 2);
         },
         "truncated"},
        {"trailer lost",
         [](std::string& bytes) { bytes.resize(bytes.size() - bundle::TRAILER_SIZE); },
         "truncated"},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Sandbox sandbox;
        const std::string damaged = sandbox.path(fs::path(BUNDLE).filename().string());
        std::string bytes = intact;
        c.damage(bytes);
        write_file(damaged, bytes);
        // Gives the owner execute permission so the damaged copy can be started.
        fs::permissions(damaged, fs::perms::owner_all);

        const RunResult result = sandbox.run(damaged, empty_working_directory(sandbox));
        EXPECT_EQ(result.exit_status, 1) << result.out << result.err;
        // Nothing on stdout: the refusal comes before the banner is printed.
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find("'" + damaged + "'"), std::string::npos) << result.err;
        EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("\n┌─ ❌ Installation Could Not Start\n"), std::string::npos)
            << result.err;
        // The refusal installs nothing under Program Files.
        EXPECT_TRUE(entries_of(sandbox.program_files()).empty());

        // Nothing of the bundle is left in the temporary folder; the log of the stop is.
        const std::vector<std::string> left = entries_of(sandbox.path("tmp"));
        // The log must be the one entry left, and stderr must name its path.
        ASSERT_EQ(left.size(), 1u);
        const std::string log = sandbox.path("tmp") + "/" + left[0];
        EXPECT_TRUE(std::regex_match(left[0], std::regex(R"(install-\d{8}-\d{6}\.log)")))
            << left[0];
        EXPECT_NE(result.err.find("\nLog file: " + log + "\n"), std::string::npos) << result.err;
        const std::string logged = read_file(log);
        // The log keeps the tagged stderr line, the same reason, and the failure outcome with exit
        // status 1.
        EXPECT_NE(logged.find("] [stderr] cannot unpack"), std::string::npos) << logged;
        EXPECT_NE(logged.find(c.reason), std::string::npos) << logged;
        EXPECT_NE(logged.find("] [outcome] failure, exit status 1\n"), std::string::npos) << logged;
    }
}

}  // namespace
