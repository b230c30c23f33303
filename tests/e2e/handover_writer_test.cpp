// End to end: another program keeps committing to the older installation's database while the
// installer takes it over. Every row whose commit returned is found afterwards: in the live
// database, or in the older database when that was left in its folder. The older database is
// held still from its settle until its folder is gone, so a commit meanwhile waits or fails.
#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "product_databases.h"
#include "running_program.h"
#include "sandbox.h"

namespace {

namespace fs = std::filesystem;
using test_support::RunningProgram;
using test_support::Sandbox;
using test_support::write_file;

const std::string INSTALLER = INSTALLER_PROGRAM;
const std::string SOURCE_DIR = INSTALLER_SOURCE_DIR;
const std::string WRITER = DATABASE_WRITER;

// Runs enough for the writer's commits to meet every moment of the handover, dealt out to
// shards, test cases of their own, so that they run side by side.
constexpr int SHARDS = 4;
constexpr int RUNS_PER_SHARD = 5;

std::set<std::string> member_ids(const fs::path& database) {
    std::set<std::string> ids;
    if (!fs::exists(database)) {
        return ids;
    }
    SQLite::Database db(database.string(), SQLite::OPEN_READONLY);
    SQLite::Statement query(db, "SELECT id FROM members");
    while (query.executeStep()) {
        ids.insert(query.getColumn(0).getString());
    }
    return ids;
}

// The older database is in rollback-journal mode, SQLite's default (see held_database.h for WAL).
class WriterDuringHandover : public ::testing::TestWithParam<int> {};

TEST_P(WriterDuringHandover, NoCommittedRowIsLost) {
    const int shard = GetParam();
    for (int run = shard * RUNS_PER_SHARD + 1; run <= (shard + 1) * RUNS_PER_SHARD; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        Sandbox sandbox;
        const fs::path old_database = fs::path(sandbox.old_installation_folder()) / "database.db";
        const fs::path live_database = fs::path(sandbox.data_folder()) / "database.db";
        write_file(old_database, test_support::older_product_database());

        RunningProgram writer(WRITER, sandbox.path(), {"keep-writing", old_database.string(), "2"},
                              sandbox.environment(), RunningProgram::Stdin::piped);
        ASSERT_TRUE(writer.wait_for_line("ready")) << writer.err();
        const auto installer = sandbox.run(INSTALLER, SOURCE_DIR);
        writer.close_stdin();
        const auto written = writer.finish();
        ASSERT_EQ(written.exit_status, 0) << written.err;

        std::set<std::string> kept = member_ids(live_database);
        kept.merge(member_ids(old_database));
        std::istringstream committed(written.out);
        int count = 0;
        for (std::string id; std::getline(committed, id);) {
            if (id == "ready") {
                continue;
            }
            ++count;
            EXPECT_TRUE(kept.count(id) == 1) << "committed row " << id << " is lost\n"
                                             << installer.out << installer.err << written.err;
        }
        EXPECT_GT(count, 0) << "the writer committed nothing: " << written.err;
        if (HasFailure()) {
            return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, WriterDuringHandover, ::testing::Range(0, SHARDS));

}  // namespace
