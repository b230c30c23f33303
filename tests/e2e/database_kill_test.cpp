// End to end: the installer killed outright (SIGKILL: no handler, no clean-up) at random moments
// of its database stage while it backs up a well-filled database and brings it up from an older
// revision. Whatever the moment, the data folder's database, as SQLite reads it there with its
// journal, is whole at one of the revisions with every row; every backup and every quarantined
// file under its final name is a whole database; and the next run finishes the upgrade.
//
// The installer writes its temporary files under hidden names (starting with "."); a kill may
// leave them behind, where neither the product nor the operator takes them for a database or a
// backup, and the next run removes them: they hold the operator's data.
//
// The moments come from a seed, printed with every failure; INSTALLER_KILL_SEED replays one
// (with the failing shard's name as the test filter). The rounds are dealt out to shards, test
// cases of their own, so that they run side by side.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "database_reading.h"
#include "product_databases.h"
#include "running_program.h"
#include "sandbox.h"
#include "sql_data/variants.h"

namespace {

namespace fs = std::filesystem;
using test_support::Companions;
using test_support::DatabaseReading;
using test_support::read_database;
using test_support::RunningProgram;
using test_support::RunResult;
using test_support::same_rows;
using test_support::Sandbox;

const std::string INSTALLER = INSTALLER_PROGRAM;
const std::string SOURCE_DIR = INSTALLER_SOURCE_DIR;
constexpr int SHARDS = 4;
constexpr int ROUNDS_PER_SHARD = 5;
constexpr const char* STAGE_START = "Installing Database ...";
using Seconds = std::chrono::duration<double>;

std::uint64_t kill_seed() {
    if (const char* given = std::getenv("INSTALLER_KILL_SEED")) {
        return std::stoull(given);
    }
    std::random_device device;
    return (std::uint64_t{device()} << 32) | device();
}

// Where the stage works on the files, in seconds after its first line, as one uninterrupted run
// over the same database shows: first the settling and the backup (from the encryption check's
// finding to the start of the migrations), then the migrations and the reset PIN (to the
// stage's last line). The pauses before and after are left out: nothing happens to the files
// then. The backup is short beside the migrations, so half the kills go to each part.
struct Spans {
    double backup;
    double migrations;
    double end;

    double moment(int round, std::mt19937_64& random) const {
        std::uniform_real_distribution<double> within =
            round % 2 == 0 ? std::uniform_real_distribution<double>(backup, migrations)
                           : std::uniform_real_distribution<double>(migrations, end);
        return within(random);
    }
};

std::string last_line_of(const std::string& out) {
    const std::string text = out.substr(0, out.find_last_not_of('\n') + 1);
    return text.substr(text.rfind('\n') + 1);
}

class KillDuringDatabaseStage : public ::testing::TestWithParam<int> {
  protected:
    static fs::path live_database(const Sandbox& sandbox) {
        return sandbox.app_data() + "/Kelmtemp/database.db";
    }

    static std::unique_ptr<RunningProgram> start_upgrade(const Sandbox& sandbox) {
        test_support::write_file(live_database(sandbox), test_support::older_product_database());
        auto installer = std::make_unique<RunningProgram>(
            INSTALLER, SOURCE_DIR, std::vector<std::string>{}, sandbox.environment());
        EXPECT_TRUE(installer->wait_for_line(STAGE_START)) << installer->out() << installer->err();
        return installer;
    }

    static Spans measure_stage() {
        const Sandbox sandbox;
        const auto installer = start_upgrade(sandbox);
        const auto start = std::chrono::steady_clock::now();
        const auto seconds_at = [&](const std::string& line) {
            EXPECT_TRUE(installer->wait_for_line(line)) << installer->out();
            return Seconds(std::chrono::steady_clock::now() - start).count();
        };
        // A little either side: one run's moments are not exactly the next one's.
        const double margin = 0.01;
        Spans spans{};
        spans.backup = seconds_at("   Database is already encrypted.") - margin;
        spans.migrations = seconds_at("   Migrating Database...");
        spans.end = seconds_at("Done!") + margin;
        EXPECT_EQ(installer->finish().exit_status, 0) << installer->out() << installer->err();
        return spans;
    }

    // A whole database at one of the revisions, with every row it had before the run.
    void expect_whole(const fs::path& file, Companions companions) const {
        SCOPED_TRACE(file.string());
        ASSERT_TRUE(fs::exists(file));
        const DatabaseReading reading = read_database(file, companions);
        EXPECT_EQ(reading.integrity, "ok");
        const auto& revisions = test_support::revisions_from_older_to_head();
        if (std::find(revisions.begin(), revisions.end(), reading.revision) == revisions.end()) {
            ADD_FAILURE() << "at no whole revision: '" << reading.revision << "'";
        } else {
            EXPECT_EQ(reading.schema, test_support::schema_at(reading.revision));
        }
        EXPECT_TRUE(same_rows(original, reading));
    }

    // The hidden entries of folder (none when it does not exist).
    static std::vector<std::string> hidden_entries(const fs::path& folder) {
        std::vector<std::string> names;
        if (fs::is_directory(folder)) {
            for (const auto& entry : fs::directory_iterator(folder)) {
                const std::string name = entry.path().filename().string();
                if (name.starts_with(".")) {
                    names.push_back(name);
                }
            }
        }
        return names;
    }

    // Files under folder that carry a final name (not hidden) ending in suffix.
    static std::vector<fs::path> final_files(const fs::path& folder, const std::string& suffix) {
        std::vector<fs::path> files;
        if (fs::is_directory(folder)) {
            for (const auto& entry : fs::directory_iterator(folder)) {
                const std::string name = entry.path().filename().string();
                if (entry.is_regular_file() && !name.starts_with(".") && name.ends_with(suffix)) {
                    files.push_back(entry.path());
                }
            }
        }
        return files;
    }

    const DatabaseReading original =
        test_support::read_database_bytes(test_support::older_product_database());
};

TEST_P(KillDuringDatabaseStage, EveryMomentLeavesWholeDatabasesAndTheNextRunFinishes) {
    const int shard = GetParam();
    const std::uint64_t seed = kill_seed();
    std::cout << "kill seed " << seed << " (replay with INSTALLER_KILL_SEED=" << seed << ")"
              << std::endl;
    RecordProperty("kill_seed", std::to_string(seed));
    SCOPED_TRACE("INSTALLER_KILL_SEED=" + std::to_string(seed));
    ASSERT_EQ(original.revision, test_support::OLDER_REVISION);

    const Spans spans = measure_stage();
    ASSERT_FALSE(HasFailure()) << "the uninterrupted run failed";
    std::cout << "backup from " << spans.backup << " s, migrations from " << spans.migrations
              << " s to " << spans.end << " s" << std::endl;
    // Each shard draws its own moments from the one seed.
    std::seed_seq shard_seed{seed, static_cast<std::uint64_t>(shard)};
    std::mt19937_64 random(shard_seed);
    const std::string head = test_support::revisions_from_older_to_head().back();

    for (int round = shard * ROUNDS_PER_SHARD; round < (shard + 1) * ROUNDS_PER_SHARD; ++round) {
        const double delay = spans.moment(round, random);
        SCOPED_TRACE("round " + std::to_string(round) + ": killed " + std::to_string(delay) +
                     " s after \"" + STAGE_START + "\"");
        const Sandbox sandbox;
        const auto installer = start_upgrade(sandbox);
        ASSERT_FALSE(HasFailure());
        std::this_thread::sleep_for(Seconds(delay));
        installer->kill();
        const RunResult killed = installer->finish();
        std::cout << "round " << round << ": killed after " << delay << " s, after the line \""
                  << last_line_of(killed.out) << "\"" << std::endl;

        expect_whole(live_database(sandbox), Companions::taken_along);
        for (const fs::path& backup : final_files(sandbox.app_data() + "/Kelmtemp", ".bak")) {
            expect_whole(backup, Companions::left_behind);
        }
        const fs::path quarantine =
            sandbox.home() + "/Documents/" + std::string(sql_data::APP_NAME_SIMPLE);
        for (const fs::path& file : final_files(quarantine, "")) {
            expect_whole(file, Companions::left_behind);
        }

        const RunResult rerun = sandbox.run(INSTALLER, SOURCE_DIR);
        EXPECT_EQ(rerun.exit_status, 0) << killed.out << rerun.out << rerun.err;
        const DatabaseReading after =
            read_database(live_database(sandbox), Companions::taken_along);
        EXPECT_EQ(after.integrity, "ok");
        EXPECT_EQ(after.revision, head);
        EXPECT_TRUE(same_rows(original, after));
        EXPECT_EQ(hidden_entries(sandbox.app_data() + "/Kelmtemp"), std::vector<std::string>{});
        EXPECT_EQ(hidden_entries(quarantine), std::vector<std::string>{});
        if (HasFailure()) {
            return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, KillDuringDatabaseStage, ::testing::Range(0, SHARDS));

}  // namespace
