// End to end: databases that a crashed program left with a journal or log beside them, in the
// older installation's folder or the data folder: a hot rollback journal over a torn file, a
// journal SQLite ignores because its transaction never reached the file, committed rows still
// in the write-ahead log. Whatever the installer keeps of such a database (the copy brought
// over, the quarantined file, the backup) must hold, on its own, exactly what SQLite read from
// the file with its journal or log before the run, and no journal or log left behind may change
// what SQLite reads from any database.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "database_reading.h"
#include "product_databases.h"
#include "sandbox.h"

namespace {

namespace fs = std::filesystem;
using test_support::Companions;
using test_support::DatabaseReading;
using test_support::product_database;
using test_support::read_database;
using test_support::same_rows;
using test_support::Sandbox;
using test_support::write_file;

const std::string INSTALLER = INSTALLER_PROGRAM;
const std::string SOURCE_DIR = INSTALLER_SOURCE_DIR;
const std::string WRITER = DATABASE_WRITER;

// What the writer program leaves beside the database.
struct Leftover {
    const char* name;
    std::vector<std::string> writer_arguments;  // the mode, then counts; the path goes between
    const char* companion;
    bool file_alone_is_stale;  // the file without the companion lacks the latest state
};

void PrintTo(const Leftover& leftover, std::ostream* out) {
    *out << leftover.name;
}

const Leftover LEFTOVERS[] = {
    {"WithHotJournal", {"hot-journal", "600"}, "-journal", true},
    {"WithColdJournal", {"cold-journal", "600"}, "-journal", false},
    {"WithCommitsInTheLog", {"wal", "600", "200"}, "-wal", true},
};

enum class Start { old_folder, data_folder };

// Where the database's data must be after the run.
enum class End {
    live,         // the data folder's database.db
    beside_live,  // a database-legacy-*.db beside the live database
    quarantine,   // the quarantine folder in the operator's documents
    backup,       // the data folder's *.bak, and the live database as well
};

struct Scenario {
    const char* name;
    Start start;
    bool marked;       // a product database (encrypted); else a plain one, as older versions made
    bool live_beside;  // the data folder holds a product database as well
    End end;
};

void PrintTo(const Scenario& scenario, std::ostream* out) {
    *out << scenario.name;
}

const Scenario SCENARIOS[] = {
    {"OldMarked", Start::old_folder, true, false, End::live},
    {"OldMarkedBesideALiveOne", Start::old_folder, true, true, End::beside_live},
    {"OldUnmarked", Start::old_folder, false, false, End::quarantine},
    {"OldUnmarkedBesideALiveOne", Start::old_folder, false, true, End::quarantine},
    {"DataFolderUnmarked", Start::data_folder, false, false, End::quarantine},
    {"DataFolderMarked", Start::data_folder, true, false, End::backup},
};

// Regular files in folder whose names start with prefix and end with suffix (both the whole
// name: that file, if it is there). Names starting with "." are the installer's own temporary
// files, never a database it keeps.
std::vector<fs::path> files_in(const fs::path& folder, const std::string& prefix = "",
                               const std::string& suffix = "") {
    std::vector<fs::path> files;
    if (!fs::is_directory(folder)) {
        return files;
    }
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && !name.starts_with(".") && name.starts_with(prefix) &&
            name.ends_with(suffix)) {
            files.push_back(entry.path());
        }
    }
    return files;
}

// A journal or log beside a database in folder after the run must not change what SQLite reads
// from it: SQLite would roll it back into, or write it into, whatever database bears the name
// now, a brought-over copy or a new one. A journal SQLite ignores (its transaction never
// reached the file) may stay.
void expect_companions_change_nothing(const fs::path& folder) {
    for (const fs::path& file : files_in(folder)) {
        const std::string name = file.string();
        const bool is_companion =
            name.ends_with("-journal") || name.ends_with("-wal") || name.ends_with("-shm");
        if (is_companion || (!fs::exists(name + "-journal") && !fs::exists(name + "-wal"))) {
            continue;
        }
        const DatabaseReading with = read_database(file, Companions::taken_along);
        const DatabaseReading alone = read_database(file, Companions::left_behind);
        EXPECT_EQ(with.integrity, alone.integrity) << file;
        EXPECT_TRUE(same_rows(alone, with)) << file;
    }
}

class PendingChanges : public ::testing::TestWithParam<std::tuple<Scenario, Leftover>> {
  protected:
    Sandbox sandbox;
    const fs::path old_folder = sandbox.old_installation_folder();
    const fs::path data_folder = sandbox.data_folder();
    const fs::path quarantine = sandbox.quarantine_folder();

    // Has the writer program leave the database at file as a crash would, and checks that it
    // did: a companion that holds something, and a stale file alone where there should be one.
    void leave(const fs::path& file, const Leftover& leftover) const {
        std::vector<std::string> arguments = leftover.writer_arguments;
        arguments.insert(arguments.begin() + 1, file.string());
        const auto written = sandbox.run(WRITER, sandbox.path(), arguments);
        ASSERT_EQ(written.exit_status, 0) << written.err;
        const fs::path companion = file.string() + leftover.companion;
        ASSERT_TRUE(fs::exists(companion) && fs::file_size(companion) > 0) << companion;
        const DatabaseReading with = read_database(file, Companions::taken_along);
        const DatabaseReading alone = read_database(file, Companions::left_behind);
        ASSERT_EQ(with.integrity, "ok");
        ASSERT_EQ(alone.integrity != "ok" || !same_rows(with, alone), leftover.file_alone_is_stale);
    }

    // The files that must hold the database's data after the run.
    std::vector<fs::path> kept_files(End end) const {
        switch (end) {
            case End::live:
                return files_in(data_folder, "database.db", "database.db");
            case End::beside_live:
                return files_in(data_folder, "database-legacy-", ".db");
            case End::quarantine:
                return files_in(quarantine);
            case End::backup: {
                std::vector<fs::path> kept = files_in(data_folder, "", ".bak");
                for (const fs::path& live : kept_files(End::live)) {
                    kept.push_back(live);
                }
                return kept;
            }
        }
        return {};
    }
};

TEST_P(PendingChanges, WhatTheInstallerKeepsHoldsAloneWhatSqliteReadBeforeTheRun) {
    const auto& [scenario, leftover] = GetParam();
    const fs::path database =
        (scenario.start == Start::old_folder ? old_folder : data_folder) / "database.db";
    if (scenario.start == Start::old_folder) {
        write_file(old_folder / "settings.ini", "older installation's settings");
    }
    if (scenario.marked) {
        write_file(database, product_database());
    }
    if (scenario.live_beside) {
        write_file(data_folder / "database.db", test_support::used_product_database());
    }
    fs::create_directories(database.parent_path());
    ASSERT_NO_FATAL_FAILURE(leave(database, leftover));
    const DatabaseReading before = read_database(database, Companions::taken_along);

    const auto result = sandbox.run(INSTALLER, SOURCE_DIR);
    EXPECT_EQ(result.exit_status, 0) << result.out << result.err;

    const std::vector<fs::path> kept = kept_files(scenario.end);
    ASSERT_EQ(kept.size(), scenario.end == End::backup ? 2u : 1u)
        << "the database's data is not where it belongs\n"
        << result.out << result.err;
    for (const fs::path& file : kept) {
        const DatabaseReading after = read_database(file, Companions::left_behind);
        EXPECT_EQ(after.integrity, "ok") << file;
        EXPECT_TRUE(same_rows(before, after)) << file << "\n" << result.out;
    }
    EXPECT_FALSE(fs::exists(old_folder)) << result.out;
    expect_companions_change_nothing(data_folder);
    expect_companions_change_nothing(quarantine);
}

INSTANTIATE_TEST_SUITE_P(Cases, PendingChanges,
                         ::testing::Combine(::testing::ValuesIn(SCENARIOS),
                                            ::testing::ValuesIn(LEFTOVERS)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    std::get<1>(info.param).name;
                         });

}  // namespace
