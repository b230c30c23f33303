// End to end: whole runs of the built installer over an older installation's folder and the
// current data folder; every database that was there before the run is found afterwards, byte
// for byte, live, beside the live one or in the quarantine folder, and the old folder is gone.
#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <vector>

#include "immutable_file.h"
#include "member_database.h"
#include "product_databases.h"
#include "sandbox.h"

namespace {

using test_support::database_bytes;
using test_support::ImmutableFile;
using test_support::product_database;
using test_support::read_file;
using test_support::Sandbox;
using test_support::write_file;

const std::string INSTALLER = INSTALLER_PROGRAM;
const std::string SOURCE_DIR = INSTALLER_SOURCE_DIR;
const std::string WRITER = DATABASE_WRITER;

enum class Db { none, marked, unmarked };

struct HandoverCase {
    const char* name;
    bool old_folder;
    Db old_db;
    Db current_db;
    std::string console_line;  // the line that shows which way the handover went
};

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const HandoverCase& test, std::ostream* out) {
    *out << test.name;
}

std::string bytes_of(Db db, const std::string& tag) {
    return db == Db::marked ? test_support::used_product_database() : database_bytes(tag, false);
}

// Every file under folder (recursively), by path, with its contents.
std::map<std::string, std::string> files_under(const std::string& folder) {
    std::map<std::string, std::string> files;
    if (!std::filesystem::exists(folder)) {
        return files;
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files[entry.path().string()] = read_file(entry.path());
        }
    }
    return files;
}

class Handover : public ::testing::TestWithParam<HandoverCase> {};

TEST_P(Handover, EveryEarlierDatabaseSurvivesByteForByteAndTheOldFolderIsGone) {
    const HandoverCase& test = GetParam();
    Sandbox sandbox;
    const std::string old_folder = sandbox.old_installation_folder();
    const std::string data_folder = sandbox.data_folder();
    const std::string quarantine = sandbox.quarantine_folder();

    std::map<std::string, std::string> before;  // where each database was, and its bytes
    if (test.old_folder) {
        write_file(old_folder + "/settings.ini", "older installation's settings");
        if (test.old_db != Db::none) {
            before[old_folder + "/database.db"] = bytes_of(test.old_db, "old");
        }
    }
    if (test.current_db != Db::none) {
        before[data_folder + "/database.db"] = bytes_of(test.current_db, "current");
    }
    for (const auto& [path, bytes] : before) {
        write_file(path, bytes);
    }

    const auto result = sandbox.run(INSTALLER, SOURCE_DIR);
    EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
    EXPECT_NE(result.out.find(test.console_line), std::string::npos) << result.out;

    std::map<std::string, std::string> after = files_under(data_folder);
    after.merge(files_under(quarantine));
    for (const auto& [path, bytes] : before) {
        const bool found = std::any_of(after.begin(), after.end(),
                                       [&](const auto& file) { return file.second == bytes; });
        EXPECT_TRUE(found) << "the database that was at " << path << " is lost\n" << result.out;
    }
    EXPECT_FALSE(std::filesystem::exists(old_folder));
}

const HandoverCase CASES[] = {
    {"NoOldFolder", false, Db::none, Db::marked, "   Database is already up to date.\n"},
    {"OldFolderWithoutDatabase", true, Db::none, Db::none,
     "   No database found. Removing old folder: "},
    {"OldUnmarkedDatabaseOnly", true, Db::unmarked, Db::none,
     "   Database copied to new location.\n"},
    {"OldDatabaseBesideAMarkedOne", true, Db::unmarked, Db::marked,
     "   Kept the current database; older database is NOT encrypted.\n"},
    {"OldDatabaseAndAnUnmarkedOne", true, Db::unmarked, Db::unmarked,
     "   Unencrypted database moved to: "},
};

INSTANTIATE_TEST_SUITE_P(Cases, Handover, ::testing::ValuesIn(CASES),
                         [](const auto& info) { return std::string(info.param.name); });

int members_in(const std::string& database_file) {
    SQLite::Database database(database_file, SQLite::OPEN_READONLY);
    return database.execAndGet("SELECT count(*) FROM members").getInt();
}

// What a cause leaves for the run: the members the older database holds as SQLite reads it, and
// what takes the cause away again.
struct Caused {
    int members_added = 0;
    std::function<void()> undo;
};

struct FailedHandoverCase {
    const char* name;
    // Makes the older database's copy fail in the first run.
    std::function<Caused(const Sandbox&)> cause;
};

void PrintTo(const FailedHandoverCase& test, std::ostream* out) {
    *out << test.name;
}

class FailedHandover : public ::testing::TestWithParam<FailedHandoverCase> {};

// A first run that cannot bring the operator's database over stops before it makes a fresh one,
// and a second run, the cause gone, brings every member live.
TEST_P(FailedHandover, StopsTheRunAndTheNextRunBringsTheDatabaseLive) {
    Sandbox sandbox;
    const std::string old_database = sandbox.old_installation_folder() + "/database.db";
    const std::string live_database = sandbox.data_folder() + "/database.db";
    write_file(old_database, test_support::older_product_database());
    const int members = members_in(old_database);
    ASSERT_GT(members, 0);
    Caused caused = GetParam().cause(sandbox);
    if (!caused.undo) {
        GTEST_SKIP() << "this machine cannot set up the cause";
    }
    const std::string old_bytes = read_file(old_database);

    const auto first = sandbox.run(INSTALLER, SOURCE_DIR);
    EXPECT_EQ(first.exit_status, 1) << first.out << first.err;
    EXPECT_NE(first.out.find("   Failed to copy old database: "), std::string::npos) << first.out;
    EXPECT_EQ(first.out.find("Migrating Database"), std::string::npos)
        << "no fresh database is made\n"
        << first.out;
    EXPECT_EQ(read_file(old_database), old_bytes);

    caused.undo();
    const auto second = sandbox.run(INSTALLER, SOURCE_DIR);
    EXPECT_EQ(second.exit_status, 0) << second.out << second.err;
    EXPECT_EQ(members_in(live_database), members + caused.members_added) << second.out;
    EXPECT_FALSE(std::filesystem::exists(sandbox.old_installation_folder()));
}

const FailedHandoverCase FAILED_HANDOVER_CASES[] = {
    {"StaleWalInTheDataFolder",
     [](const Sandbox& sandbox) {
         const std::string wal = sandbox.data_folder() + "/database.db-wal";
         write_file(wal, std::string(4096, 'w'));
         return Caused{0, [wal] { std::filesystem::remove(wal); }};
     }},
    {"QuarantineOfAnUnencryptedCurrentDatabaseBlocked",
     [](const Sandbox& sandbox) {
         write_file(sandbox.data_folder() + "/database.db", database_bytes("current", false));
         // A file where the quarantine folder belongs: it cannot be made.
         const std::string blocker = sandbox.quarantine_folder();
         write_file(blocker, "in the way");
         return Caused{0, [blocker] { std::filesystem::remove(blocker); }};
     }},
    {"ReadOnlyOlderFolderWithAHotJournal",
     [](const Sandbox& sandbox) {
         // The product died mid-write after committing 100 members: only a writer can roll the
         // journal back, and nothing in the folder may be written.
         const std::string folder = sandbox.old_installation_folder();
         const auto written =
             sandbox.run(WRITER, sandbox.path(), {"hot-journal", folder + "/database.db", "100"});
         EXPECT_EQ(written.exit_status, 0) << written.err;
         auto read_only = std::make_shared<std::vector<std::unique_ptr<ImmutableFile>>>();
         for (const std::string& path :
              {folder + "/database.db", folder + "/database.db-journal", folder}) {
             read_only->push_back(std::make_unique<ImmutableFile>(path));
             if (!read_only->back()->active()) {
                 return Caused{};
             }
         }
         return Caused{100, [read_only] { read_only->clear(); }};
     }},
};

INSTANTIATE_TEST_SUITE_P(Causes, FailedHandover, ::testing::ValuesIn(FAILED_HANDOVER_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

struct LinkedFoldersCase {
    const char* name;
    // Lays the links between the folders; the older database is then written through them.
    std::function<void(const Sandbox&)> link;
};

void PrintTo(const LinkedFoldersCase& test, std::ostream* out) {
    *out << test.name;
}

class LinkedFolders : public ::testing::TestWithParam<LinkedFoldersCase> {};

// Whatever links join the older folder and the data folder, the run removes nothing the live
// database needs: every member is live afterwards, and the older folder is left to the operator.
TEST_P(LinkedFolders, LoseNoMemberAndKeepTheOldFolder) {
    namespace fs = std::filesystem;
    Sandbox sandbox;
    fs::create_directories(sandbox.app_data());
    GetParam().link(sandbox);
    const std::string old_database = sandbox.old_installation_folder() + "/database.db";
    write_file(old_database, test_support::older_product_database());
    const int members = members_in(old_database);

    const auto result = sandbox.run(INSTALLER, SOURCE_DIR);
    EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
    EXPECT_EQ(members_in(sandbox.data_folder() + "/database.db"), members) << result.out;
    EXPECT_NE(result.out.find("   Kept " + sandbox.old_installation_folder() + ": it and "),
              std::string::npos)
        << result.out;
    EXPECT_TRUE(fs::exists(sandbox.old_installation_folder()));
}

const LinkedFoldersCase LINKED_FOLDERS_CASES[] = {
    {"DataFolderIsALinkToTheOldFolder",
     [](const Sandbox& sandbox) {
         std::filesystem::create_directories(sandbox.old_installation_folder());
         std::filesystem::create_directory_symlink(sandbox.old_installation_folder(),
                                                   sandbox.data_folder());
     }},
    {"OldFolderIsALinkToTheDataFolder",
     [](const Sandbox& sandbox) {
         std::filesystem::create_directories(sandbox.data_folder());
         std::filesystem::create_directory_symlink(sandbox.data_folder(),
                                                   sandbox.old_installation_folder());
     }},
    {"DatabaseIsALinkToTheOlderDatabase",
     [](const Sandbox& sandbox) {
         std::filesystem::create_directories(sandbox.old_installation_folder());
         std::filesystem::create_directories(sandbox.data_folder());
         std::filesystem::create_symlink(sandbox.old_installation_folder() + "/database.db",
                                         sandbox.data_folder() + "/database.db");
     }},
};

INSTANTIATE_TEST_SUITE_P(Links, LinkedFolders, ::testing::ValuesIn(LINKED_FOLDERS_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
