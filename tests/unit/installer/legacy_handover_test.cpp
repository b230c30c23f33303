// The handover from an older installation, followed by the second encryption check as the
// database stage runs it: where every database ends up, what the operator is told, and the
// failures that leave the old folder for the operator.
#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>

#include "database_files.h"
#include "dying_writer.h"
#include "immutable_file.h"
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
    // Where open files cannot be deleted (Windows), the run lets go of the older database before
    // it removes the folder, and so never waits for its own handle.
    for (const bool keeps_open_files : {false, true}) {
        for (const auto& test : cases) {
            SCOPED_TRACE(std::string(test.name) +
                         (keeps_open_files ? ", open files kept" : ", open files deleted"));
            Workstation station;
            station.platform.keeps_open_files = keeps_open_files;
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
             station.platform.inject_fault(test_support::FakeOperation::copy_to_new_file,
                                           "database.db", "disk full");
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
             station.platform.inject_fault(test_support::FakeOperation::copy_to_new_file,
                                           "database-legacy", "disk full");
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

        try {
            station.installer._handle_old_installation();
            ADD_FAILURE()
                << "an older database with data that was not brought over stops the stage";
        } catch (const std::runtime_error& stop) {
            EXPECT_EQ(std::string(stop.what()),
                      "cannot take over '" + station.old_database() +
                          "': it could not be brought into the data folder and still holds data; "
                          "it was left where it is");
        }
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

TEST(LegacyHandover, AFailedCopyOfAnOldDatabaseWithoutDataLetsTheStageGoOn) {
    Workstation station;
    write_file(station.old_database(), test_support::empty_database_bytes("old"));
    station.platform.inject_fault(test_support::FakeOperation::copy_to_new_file, "database.db",
                                  "disk full");
    EXPECT_NO_THROW(station.installer._handle_old_installation());
    ASSERT_EQ(station.platform.notices.size(), 1u);
    EXPECT_EQ(station.platform.notices[0].title,
              "⚠️ Manual Action Required: Database Migration Failed");
    EXPECT_TRUE(std::filesystem::exists(station.old_database()));
}

TEST(LegacyHandover, TheOperatorsDatabaseIsNeverSetAsideForOneWithoutTheirData) {
    const std::string empty = test_support::empty_database_bytes("current");
    const std::string empty_old = test_support::empty_database_bytes("old");
    struct Case {
        const char* name;
        std::string old_db;
        std::string current_db;
        std::map<std::string, std::string> files;  // where each database is found afterwards
    };
    const Case cases[] = {
        {"an empty database an earlier run made gives way",
         databases().at("old marked"),
         empty,
         {{"<data>/database.db", "old marked"}, {"<data>/database-empty-<stamp>.db", "empty"}}},
        {"an unencrypted older database with data comes in too",
         databases().at("old unmarked"),
         empty,
         {{"<data>/database.db", "old unmarked"}, {"<data>/database-empty-<stamp>.db", "empty"}}},
        {"an empty older database is kept beside an empty current one",
         empty_old,
         empty,
         {{"<data>/database.db", "empty"}, {"<data>/database-legacy-<stamp>.db", "empty old"}}},
    };
    std::map<std::string, std::string> known = databases();
    known["empty"] = empty;
    known["empty old"] = empty_old;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        Workstation station;
        write_file(station.old_database(), test.old_db);
        write_file(station.database(), test.current_db);

        station.installer._handle_old_installation();

        std::map<std::string, std::string> expected_files;
        for (const auto& [path, label] : test.files) {
            expected_files[relative(path, station)] = label;
        }
        EXPECT_EQ(station.files(known), expected_files) << station.platform.console;
        EXPECT_FALSE(std::filesystem::exists(station.installer.old_files_folder));
    }
}

TEST(LegacyHandover, AnEncryptedOlderDatabaseIsNeverSetAsideForAnUnencryptedOneStillHere) {
    Workstation station;
    place(station.old_database(), "old", Db::marked);
    place(station.database(), "current", Db::unmarked);
    station.platform.inject_fault(test_support::FakeOperation::move_file, "database.db", "in use",
                                  test_support::FaultKind::in_use);

    EXPECT_THROW(station.installer._handle_old_installation(), std::runtime_error);
    EXPECT_NE(station.platform.console.find(
                  "   Failed to copy old database: the data folder's database '" +
                  station.database() + "' is not encrypted and could not be moved aside\n"),
              std::string::npos)
        << station.platform.console;
    EXPECT_EQ(test_support::read_file(station.old_database()), databases().at("old marked"));
    EXPECT_EQ(test_support::read_file(station.database()), databases().at("current unmarked"));
}

// Links an operator (or the user's own tools) may have made between the folders: whatever they
// lead to, no database is lost and no folder that holds a kept database is deleted.
TEST(LegacyHandover, LinksBetweenTheFoldersLoseNoDatabase) {
    struct Case {
        const char* name;
        // Sets the links up between a data folder and an old folder that do not exist yet.
        std::function<void(const Workstation&)> link;
        Db old_db;
        std::string console_line;
    };
    namespace fs = std::filesystem;
    const Case cases[] = {
        {"data folder is a link to the old folder",
         [](const Workstation& station) {
             fs::remove(station.installer.temp_files_folder);
             fs::create_directory_symlink(station.installer.old_files_folder,
                                          station.installer.temp_files_folder);
         },
         Db::marked, "   The data folder's database is the older database itself.\n"},
        {"old folder is a link to the data folder",
         [](const Workstation& station) {
             fs::remove(station.installer.old_files_folder);
             fs::create_directory_symlink(station.installer.temp_files_folder,
                                          station.installer.old_files_folder);
         },
         Db::marked, "   The data folder's database is the older database itself.\n"},
        {"data-folder database is a link to the older database",
         [](const Workstation& station) {
             fs::create_symlink(station.old_database(), station.database());
         },
         Db::marked, "   The data folder's database is the older database itself.\n"},
        {"data folder lies inside the old folder",
         [](const Workstation& station) {
             fs::remove(station.installer.temp_files_folder);
             fs::create_directory(station.installer.old_files_folder + "/current");
             fs::create_directory_symlink(station.installer.old_files_folder + "/current",
                                          station.installer.temp_files_folder);
         },
         Db::marked, "   Database copied to new location.\n"},
        {"quarantine folder is a link into the old folder",
         [](const Workstation& station) {
             fs::create_directories(fs::path(station.quarantine_folder()).parent_path());
             fs::create_directory_symlink(station.installer.old_files_folder,
                                          station.quarantine_folder());
         },
         Db::unmarked, "   Database copied to new location.\n"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        Workstation station;
        fs::create_directories(station.installer.old_files_folder);
        test.link(station);
        place(station.old_database(), "old", test.old_db);
        const std::string old_bytes = test_support::read_file(station.old_database());

        station.installer._handle_old_installation();
        station.installer._check_if_database_is_encrypted();

        const std::string& console = station.platform.console;
        EXPECT_NE(console.find(test.console_line), std::string::npos) << console;
        EXPECT_NE(console.find("   Kept " + station.installer.old_files_folder + ": it and "),
                  std::string::npos)
            << console;
        EXPECT_TRUE(std::any_of(
            station.platform.notices.begin(), station.platform.notices.end(),
            [](const auto& notice) { return notice.title == "🗑️ Manual Cleanup Required"; }));
        EXPECT_TRUE(fs::exists(station.installer.old_files_folder));
        bool found = false;
        for (const auto& [path, label] : station.files(databases())) {
            found = found || label == (test.old_db == Db::marked ? "old marked" : "old unmarked");
        }
        EXPECT_TRUE(found) << "the older database is lost\n" << console;
    }
}

TEST(LegacyHandover, AnOldFolderThatCannotBeRemovedIsLeftToTheOperator) {
    for (const Db old_db : {Db::unmarked, Db::none}) {
        SCOPED_TRACE(old_db == Db::none ? "without a database" : "after the copy");
        Workstation station;
        write_file(station.installer.old_files_folder + "/settings.ini", "old settings");
        place(station.old_database(), "old", old_db);
        station.platform.inject_fault(test_support::FakeOperation::remove_tree, "Kelmora", "in use",
                                      test_support::FaultKind::in_use);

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

TEST(LegacyHandover, AnOldFolderThatStaysIsCopiedOnceAndTheOperatorIsToldEachRun) {
    struct Case {
        const char* name;
        Db old_db;
        std::string second_console;  // what the second run says of the older database
        std::string kept;            // where the one copy of it is
    };
    const Case cases[] = {
        {"encrypted", Db::marked,
         "   Kept the current database; older database already kept as: "
         "<data>/database-legacy-<stamp>.db\n",
         "<data>/database-legacy-<stamp>.db"},
        {"not encrypted", Db::unmarked,
         "   Kept the current database; older database is NOT encrypted.\n"
         "   Older database already set aside as: <q>/database-unencrypted-<stamp>.db\n",
         "<q>/database-unencrypted-<stamp>.db"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        Workstation station;
        place(station.old_database(), "old", test.old_db);
        place(station.database(), "current", Db::marked);
        station.platform.inject_fault(test_support::FakeOperation::remove_tree, "Kelmora", "in use",
                                      test_support::FaultKind::in_use);

        station.installer._handle_old_installation();
        station.platform.console.clear();
        station.platform.notices.clear();
        station.installer._handle_old_installation();

        EXPECT_NE(station.platform.console.find(expand(test.second_console, station)),
                  std::string::npos)
            << station.platform.console;
        ASSERT_EQ(station.platform.notices.size(), 1u);
        EXPECT_EQ(station.platform.notices[0].title, "🗑️ Manual Cleanup Required");
        const std::string old_label = test.old_db == Db::marked ? "old marked" : "old unmarked";
        EXPECT_EQ(station.files(databases()),
                  (std::map<std::string, std::string>{
                      {relative("<old>/database.db", station), old_label},
                      {relative("<data>/database.db", station), "current marked"},
                      {relative(test.kept, station), old_label},
                  }));
    }
}

TEST(LegacyHandover, AnOlderDatabaseTheInstallerMayOnlyReadIsStillBroughtOver) {
    Workstation station;
    place(station.old_database(), "old", Db::marked);
    const test_support::ImmutableFile read_only(station.old_database());
    if (!read_only.active()) {
        GTEST_SKIP() << "this file system or this process cannot make a file immutable";
    }

    station.installer._handle_old_installation();

    EXPECT_EQ(test_support::read_file(station.database()), databases().at("old marked"))
        << station.platform.console;
    ASSERT_EQ(station.platform.notices.size(), 1u) << station.platform.console;
    EXPECT_EQ(station.platform.notices[0].title, "🗑️ Manual Cleanup Required");
    EXPECT_EQ(test_support::read_file(station.old_database()), databases().at("old marked"));
}

TEST(LegacyHandover, ADataFolderThatCannotBeCreatedAbortsTheStage) {
    Workstation station;
    place(station.old_database(), "old", Db::unmarked);
    station.platform.inject_fault(test_support::FakeOperation::create_directories, "Kelmtemp",
                                  "access denied");
    EXPECT_THROW(station.installer._handle_old_installation(), platform::OsError);
    EXPECT_EQ(station.platform.console,
              "   Old installation detected.\n"
              "   No database found to check encryption status.\n"
              "   Migrating database...\n");
    EXPECT_TRUE(station.platform.notices.empty());
    EXPECT_EQ(test_support::read_file(station.old_database()), databases().at("old unmarked"));
}

}  // namespace
