// The handover from an older installation, followed by the second encryption check as the
// database stage runs it: where every database ends up, what the operator is told, and the
// failures that leave the old folder for the operator.
#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>

#include "database_files.h"
#include "dying_writer.h"
#include "platform/errors.h"

namespace {

using test_support::database_bytes;
using test_support::Workstation;
using test_support::write_file;

enum class Db { none, marked, unmarked };

const std::string SECURITY = "notice 🔒 Security Notice: Database Needs Encryption";
const std::string NOT_ENCRYPTED =
    "   Database is NOT encrypted. Moving current DB to Documents and preparing a new one...\n";

// The contents each fixture database starts with, by label.
const std::map<std::string, std::string>& databases() {
    static const std::map<std::string, std::string> known = {
        {"old marked", database_bytes("old", true)},
        {"old unmarked", database_bytes("old", false)},
        {"current marked", database_bytes("current", true)},
        {"current unmarked", database_bytes("current", false)},
    };
    return known;
}

void place(const std::string& path, const std::string& owner, Db db) {
    if (db != Db::none) {
        write_file(path, databases().at(owner + (db == Db::marked ? " marked" : " unmarked")));
    }
}

// Replaces each <name> in text: <old> the old folder, <data> the data folder, <q> the quarantine
// folder, <stamp> the fake clock's local time as file names carry it.
std::string expand(std::string text, const Workstation& station) {
    const std::pair<std::string, std::string> names[] = {
        {"<old>", station.installer.old_files_folder},
        {"<data>", station.installer.temp_files_folder},
        {"<q>", station.quarantine_folder()},
        {"<stamp>", "20261217-093015"},
    };
    for (const auto& [name, value] : names) {
        for (auto at = text.find(name); at != std::string::npos; at = text.find(name, at)) {
            text.replace(at, name.size(), value);
            at += value.size();
        }
    }
    return text;
}

std::string relative(const std::string& path, const Workstation& station) {
    return std::filesystem::relative(expand(path, station), station.platform.root()).string();
}

TEST(LegacyHandover, EveryDatabaseEndsUpLiveBesideTheLiveOneOrInQuarantine) {
    struct Case {
        const char* name;
        bool old_folder;
        Db old_db;
        Db current_db;
        std::string handover_console;
        std::string check_console;
        std::vector<std::string> events;
        std::map<std::string, std::string> files;  // where each database is found afterwards
    };
    const std::string copied =
        "   Migrating database...\n"
        "   Database copied to new location.\n"
        "   Removing old folder: <old>\n";
    const Case cases[] = {
        {"no old folder",
         false,
         Db::none,
         Db::marked,
         "",
         "   Database is already encrypted.\n",
         {},
         {{"<data>/database.db", "current marked"}}},
        {"old folder without a database",
         true,
         Db::none,
         Db::none,
         "   Old installation detected.\n"
         "   No database found to check encryption status.\n"
         "   No database found. Removing old folder: <old>\n",
         "   No database found to check encryption status.\n",
         {},
         {}},
        {"old unmarked database only",
         true,
         Db::unmarked,
         Db::none,
         "   Old installation detected.\n   No database found to check encryption status.\n" +
             copied,
         NOT_ENCRYPTED +
             "   Unencrypted database moved to: <q>/database-unencrypted-<stamp>.db\n\n\n",
         {SECURITY},
         {{"<q>/database-unencrypted-<stamp>.db", "old unmarked"}}},
        {"old marked database only",
         true,
         Db::marked,
         Db::none,
         "   Old installation detected.\n   No database found to check encryption status.\n" +
             copied,
         "   Database is already encrypted.\n",
         {},
         {{"<data>/database.db", "old marked"}}},
        {"old unmarked database and a marked one in the data folder",
         true,
         Db::unmarked,
         Db::marked,
         "   Old installation detected.\n"
         "   Database is already encrypted.\n"
         "   Migrating database...\n"
         "   Kept the current database; older database is NOT encrypted.\n"
         "   Unencrypted database moved to: <q>/database-unencrypted-<stamp>.db\n\n\n"
         "   Removing old folder: <old>\n",
         "   Database is already encrypted.\n",
         {SECURITY},
         {{"<data>/database.db", "current marked"},
          {"<q>/database-unencrypted-<stamp>.db", "old unmarked"}}},
        {"old marked database and a marked one in the data folder",
         true,
         Db::marked,
         Db::marked,
         "   Old installation detected.\n"
         "   Database is already encrypted.\n"
         "   Migrating database...\n"
         "   Kept the current database; older database copied to: "
         "<data>/database-legacy-<stamp>.db\n"
         "   Database copied to new location.\n"
         "   Removing old folder: <old>\n",
         "   Database is already encrypted.\n",
         {},
         {{"<data>/database.db", "current marked"},
          {"<data>/database-legacy-<stamp>.db", "old marked"}}},
        {"old database and an unmarked one in the data folder",
         true,
         Db::unmarked,
         Db::unmarked,
         "   Old installation detected.\n" + NOT_ENCRYPTED +
             "   Unencrypted database moved to: <q>/database-unencrypted-<stamp>.db\n\n\n" + copied,
         NOT_ENCRYPTED +
             "   Unencrypted database moved to: <q>/database-unencrypted-<stamp>-1.db\n\n\n",
         {SECURITY, SECURITY},
         {{"<q>/database-unencrypted-<stamp>.db", "current unmarked"},
          {"<q>/database-unencrypted-<stamp>-1.db", "old unmarked"}}},
        {"old marked database and an unmarked one in the data folder",
         true,
         Db::marked,
         Db::unmarked,
         "   Old installation detected.\n" + NOT_ENCRYPTED +
             "   Unencrypted database moved to: <q>/database-unencrypted-<stamp>.db\n\n\n" + copied,
         "   Database is already encrypted.\n",
         {SECURITY},
         {{"<q>/database-unencrypted-<stamp>.db", "current unmarked"},
          {"<data>/database.db", "old marked"}}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        Workstation station;
        if (test.old_folder) {
            write_file(station.installer.old_files_folder + "/settings.ini", "old settings");
        }
        place(station.old_database(), "old", test.old_db);
        place(station.database(), "current", test.current_db);

        station.installer._handle_old_installation();
        EXPECT_EQ(station.platform.console, expand(test.handover_console, station));
        station.platform.console.clear();
        station.installer._check_if_database_is_encrypted();
        EXPECT_EQ(station.platform.console, expand(test.check_console, station));

        EXPECT_EQ(station.platform.events, test.events);
        std::map<std::string, std::string> expected_files;
        for (const auto& [path, label] : test.files) {
            expected_files[relative(path, station)] = label;
        }
        EXPECT_EQ(station.files(databases()), expected_files);
        EXPECT_FALSE(std::filesystem::exists(station.installer.old_files_folder));
    }
}

TEST(LegacyHandover, AnOldDatabaseLeftMidWriteIsTakenAsSQLiteReadsItsFolder) {
    struct Case {
        const char* name;
        test_support::Leftover leftover;
        bool marked;
    };
    const Case cases[] = {
        {"hot journal, encrypted", test_support::Leftover::hot_journal, true},
        {"write-ahead log, encrypted", test_support::Leftover::wal, true},
        {"hot journal, not encrypted", test_support::Leftover::hot_journal, false},
        {"write-ahead log, not encrypted", test_support::Leftover::wal, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        Workstation station;
        std::filesystem::create_directories(station.installer.old_files_folder);
        test_support::leave_dying_writer_database(station.old_database(), test.leftover, 1000,
                                                  test.marked);
        const std::string as_sqlite_reads_it = test_support::rows_in_place(station.old_database());
        ASSERT_EQ(as_sqlite_reads_it, "1000:0");
        ASSERT_NE(test_support::rows_in_file_alone(station.old_database()), as_sqlite_reads_it);

        station.installer._handle_old_installation();
        station.installer._check_if_database_is_encrypted();

        const std::string kept = test.marked ? station.database() : station.quarantined();
        EXPECT_EQ(test_support::rows_in_file_alone(kept), as_sqlite_reads_it);
        EXPECT_FALSE(std::filesystem::exists(station.installer.old_files_folder));
        for (const auto& entry :
             std::filesystem::directory_iterator(station.installer.temp_files_folder)) {
            EXPECT_EQ(entry.path().filename(), "database.db") << "left behind: " << entry.path();
        }
    }
}

TEST(LegacyHandover, TwoQuarantinesNameTheirOwnFilesInTheirNotices) {
    Workstation station;
    place(station.old_database(), "old", Db::unmarked);
    place(station.database(), "current", Db::unmarked);
    station.installer._handle_old_installation();
    station.installer._check_if_database_is_encrypted();
    ASSERT_EQ(station.platform.notices.size(), 2u);
    EXPECT_EQ(station.platform.notices[0].lines[4], "• Location: " + station.quarantined());
    EXPECT_EQ(station.platform.notices[1].lines[4], "• Location: " + station.quarantined("-1"));
}

TEST(LegacyHandover, AFailedCopyLeavesNoPartialDatabaseAndTheOldFolderInPlace) {
    // A workstation where another program may hold a database open.
    struct Station : Workstation {
        std::unique_ptr<SQLite::Database> holder;
    };
    struct Case {
        const char* name;
        Db current_db;
        // Makes the copy fail; returns the error text the console reports.
        std::function<std::string(Station&)> break_copy;
        std::string data_folder;  // the live database afterwards, "" for none
    };
    const Case cases[] = {
        {"copy refused", Db::none,
         [](Station& station) {
             station.platform.inject_fault("copy_to_new_file", "database.db", "disk full");
             return std::string("disk full");
         },
         ""},
        {"copy fails its check", Db::none,
         [](Station& station) {
             write_file(station.old_database(), std::string(4096, 'x'));
             return "cannot verify database '" + station.database() + "': file is not a database";
         },
         ""},
        {"old database locked by another program", Db::none,
         [](Station& station) {
             place(station.old_database(), "old", Db::unmarked);
             station.holder =
                 std::make_unique<SQLite::Database>(station.old_database(), SQLite::OPEN_READWRITE);
             station.holder->exec("BEGIN EXCLUSIVE");
             return "cannot settle database '" + station.old_database() + "': database is locked";
         },
         ""},
        {"copy beside a marked database refused", Db::marked,
         [](Station& station) {
             place(station.old_database(), "old", Db::marked);
             station.platform.inject_fault("copy_to_new_file", "database-legacy", "disk full");
             return std::string("disk full");
         },
         "current marked"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        Station station;
        place(station.database(), "current", test.current_db);
        const std::string error = test.break_copy(station);
        if (!std::filesystem::exists(station.old_database())) {
            place(station.old_database(), "old", Db::unmarked);
        }

        station.installer._handle_old_installation();
        const std::string checked = test.current_db == Db::marked
                                        ? "   Database is already encrypted.\n"
                                        : "   No database found to check encryption status.\n";
        EXPECT_EQ(station.platform.console, "   Old installation detected.\n" + checked +
                                                "   Migrating database...\n"
                                                "   Failed to copy old database: " +
                                                error + "\n");
        ASSERT_EQ(station.platform.notices.size(), 1u);
        EXPECT_EQ(station.platform.notices[0].title,
                  "⚠️ Manual Action Required: Database Migration Failed");
        EXPECT_EQ(station.platform.notices[0].lines,
                  (std::vector<std::string>{
                      "The installer could not automatically move your database.",
                      "",
                      "WHAT YOU NEED TO DO:",
                      "",
                      "1. BACKUP YOUR DATA:",
                      "   Copy this file to a safe location:",
                      "   " + station.old_database(),
                      "",
                      "2. DELETE OLD FOLDER:",
                      "   After backing up, delete this folder:",
                      "   " + station.installer.old_files_folder,
                      "",
                      "⚠️  IMPORTANT:",
                      "• Don't skip the backup step",
                      "• Only delete the folder mentioned above",
                      "• Contact support if you're unsure",
                  }));
        EXPECT_TRUE(std::filesystem::exists(station.old_database()));
        std::map<std::string, std::string> in_data_folder;
        if (!test.data_folder.empty()) {
            in_data_folder[relative("<data>/database.db", station)] = test.data_folder;
        }
        std::map<std::string, std::string> found = station.files(databases());
        std::erase_if(found, [&](const auto& entry) {
            return entry.first.rfind(relative("<data>", station), 0) != 0;
        });
        EXPECT_EQ(found, in_data_folder);
    }
}

TEST(LegacyHandover, AnOldFolderThatCannotBeRemovedIsLeftToTheOperator) {
    for (const Db old_db : {Db::unmarked, Db::none}) {
        SCOPED_TRACE(old_db == Db::none ? "without a database" : "after the copy");
        Workstation station;
        write_file(station.installer.old_files_folder + "/settings.ini", "old settings");
        place(station.old_database(), "old", old_db);
        station.platform.inject_fault("remove_tree", "Kelmora", "in use", true);

        station.installer._handle_old_installation();
        const std::string old_folder = station.installer.old_files_folder;
        const std::string removal = old_db == Db::none
                                        ? "   No database found. Removing old folder: "
                                        : "   Migrating database...\n"
                                          "   Database copied to new location.\n"
                                          "   Removing old folder: ";
        EXPECT_EQ(station.platform.console,
                  "   Old installation detected.\n"
                  "   No database found to check encryption status.\n" +
                      removal + old_folder + "\n   Failed to remove " + old_folder + ": in use\n");
        ASSERT_EQ(station.platform.notices.size(), 1u);
        EXPECT_EQ(station.platform.notices[0].title, "🗑️ Manual Cleanup Required");
        EXPECT_EQ(station.platform.notices[0].lines,
                  (std::vector<std::string>{
                      "The installer couldn't automatically remove an old folder.",
                      "",
                      "WHAT YOU NEED TO DO:",
                      "1. Open File Explorer",
                      "2. Navigate to: " + station.platform.app_data,
                      "3. Delete ONLY the folder named: Kelmora",
                      "",
                      "⚠️  IMPORTANT:",
                      "• Only delete the folder mentioned above",
                      "• Don't delete any other folders",
                      "• This step is optional but recommended for cleanup",
                  }));
        EXPECT_TRUE(std::filesystem::exists(old_folder + "/settings.ini"));
        if (old_db != Db::none) {
            EXPECT_EQ(test_support::read_file(station.database()), databases().at("old unmarked"));
        }
    }
}

TEST(LegacyHandover, ADataFolderThatCannotBeCreatedAbortsTheStage) {
    Workstation station;
    place(station.old_database(), "old", Db::unmarked);
    station.platform.inject_fault("create_directories", "Kelmtemp", "access denied");
    EXPECT_THROW(station.installer._handle_old_installation(), platform::OsError);
    EXPECT_EQ(station.platform.console,
              "   Old installation detected.\n"
              "   No database found to check encryption status.\n"
              "   Migrating database...\n");
    EXPECT_TRUE(station.platform.notices.empty());
    EXPECT_EQ(test_support::read_file(station.old_database()), databases().at("old unmarked"));
}

}  // namespace
