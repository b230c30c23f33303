// What killed runs left behind: hidden copies of the operator's databases in the data folder and
// the quarantine folder, and unpack folders in the temporary folder. Only the installer's own
// names are taken, only regular files (or, for unpack folders, folders), never through a link,
// and never a folder a live run holds; each removal is shown and logged.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "held_folder.h"
#include "installer_fixture.h"
#include "sql_data/variants.h"

namespace {

namespace fs = std::filesystem;
using test_support::HeldFolder;
using test_support::InstallerTest;
using test_support::read_file;
using test_support::write_file;

enum class Kind { file, folder, link };

struct Planted {
    std::string name;
    Kind kind;
    bool removed;
};

class LeftoversTest : public InstallerTest {
  protected:
    std::string data_folder() { return installer().temp_files_folder; }
    std::string quarantine_folder() {
        return platform.home + "/Documents/" + std::string(sql_data::APP_NAME_SIMPLE);
    }
    // What a link leads to: outside every folder the installer cleans.
    std::string elsewhere() { return platform.root("elsewhere"); }

    void plant(const std::string& folder, const Planted& entry) {
        const std::string path = folder + "/" + entry.name;
        switch (entry.kind) {
            case Kind::file:
                write_file(path, "contents of " + entry.name);
                break;
            case Kind::folder:
                write_file(path + "/inside", "inside " + entry.name);
                break;
            case Kind::link:
                write_file(elsewhere() + "/" + entry.name, "led to by " + entry.name);
                fs::create_directories(folder);
                fs::create_symlink(elsewhere() + "/" + entry.name, path);
                break;
        }
    }

    // After the cleanup: which of the planted entries went, and that the rest, and whatever a
    // link leads to, stayed untouched.
    void expect_removed_as_planned(const std::string& folder, const std::vector<Planted>& entries) {
        for (const Planted& entry : entries) {
            SCOPED_TRACE(folder + "/" + entry.name);
            const std::string path = folder + "/" + entry.name;
            EXPECT_EQ(!fs::exists(fs::symlink_status(path)), entry.removed);
            if (entry.kind == Kind::file && !entry.removed) {
                EXPECT_EQ(read_file(path), "contents of " + entry.name);
            }
            if (entry.kind == Kind::folder) {
                EXPECT_EQ(read_file(path + "/inside"), "inside " + entry.name);
            }
            if (entry.kind == Kind::link) {
                EXPECT_EQ(read_file(elsewhere() + "/" + entry.name), "led to by " + entry.name);
            }
        }
    }
};

const std::vector<Planted> DATA_FOLDER_ENTRIES = {
    // Staged copies to the names the database stage copies to in the data folder.
    {".database.db.AbC123", Kind::file, true},
    {".database-1797500000.bak.x9Y8z7", Kind::file, true},
    {".database-1797500000-2.bak.000000", Kind::file, true},
    {".database-legacy-20261217-093015.db.ZzZzZz", Kind::file, true},
    {".database-legacy-20261217-093015-1.db.a1B2c3", Kind::file, true},
    // Not a staged copy the installer makes here.
    {"database.db", Kind::file, false},
    {"database-1797500000.bak", Kind::file, false},
    {".database.db", Kind::file, false},
    {".database.db.toolong1", Kind::file, false},
    {".database.db.short", Kind::file, false},
    {".database.db.AbC12-", Kind::file, false},
    {".database.db.AbC123.tmp", Kind::file, false},
    {"database.db.AbC123", Kind::file, false},
    {"..database.db.AbC123", Kind::file, false},
    {".other.txt.AbC123", Kind::file, false},
    {".database.db-journal.AbC123", Kind::file, false},
    {".database.db.AbC123-journal", Kind::file, false},
    {".database-.bak.AbC123", Kind::file, false},
    {".database-17975x.bak.AbC123", Kind::file, false},
    {".database-legacy-2026121-093015.db.AbC123", Kind::file, false},
    {".database-unencrypted-20261217-093015.db.AbC123", Kind::file, false},
    // A staged copy's name on something that is not a regular file.
    {".database.db.LiNk12", Kind::link, false},
    {".database.db.DiR123", Kind::folder, false},
};

const std::vector<Planted> QUARANTINE_ENTRIES = {
    {".database-unencrypted-20261217-093015.db.AbC123", Kind::file, true},
    {".database-unencrypted-20261217-093015-3.db.Q1w2E3", Kind::file, true},
    {"database-unencrypted-20261217-093015.db", Kind::file, false},
    {".database.db.AbC123", Kind::file, false},
    {".database-1797500000.bak.x9Y8z7", Kind::file, false},
    {".database-unencrypted-20261217-093015.db.LiNk12", Kind::link, false},
};

TEST_F(LeftoversTest, OnlyTheInstallersOwnStagedCopiesAreRemovedAndEachIsShown) {
    for (const Planted& entry : DATA_FOLDER_ENTRIES) {
        plant(data_folder(), entry);
    }
    for (const Planted& entry : QUARANTINE_ENTRIES) {
        plant(quarantine_folder(), entry);
    }
    installer()._remove_unfinished_copies();

    expect_removed_as_planned(data_folder(), DATA_FOLDER_ENTRIES);
    expect_removed_as_planned(quarantine_folder(), QUARANTINE_ENTRIES);
    const std::string removed = "   Removed an unfinished copy left by an interrupted run: ";
    EXPECT_EQ(platform.console,
              removed + data_folder() + "/.database-1797500000-2.bak.000000\n" + removed +
                  data_folder() + "/.database-1797500000.bak.x9Y8z7\n" + removed + data_folder() +
                  "/.database-legacy-20261217-093015-1.db.a1B2c3\n" + removed + data_folder() +
                  "/.database-legacy-20261217-093015.db.ZzZzZz\n" + removed + data_folder() +
                  "/.database.db.AbC123\n" + removed + quarantine_folder() +
                  "/.database-unencrypted-20261217-093015-3.db.Q1w2E3\n" + removed +
                  quarantine_folder() + "/.database-unencrypted-20261217-093015.db.AbC123\n");
}

TEST_F(LeftoversTest, TheDatabaseStageStartsByRemovingStagedCopiesAndLogsThem) {
    installer()._create_directories();
    installer()._open_install_log();
    plant(data_folder(), {".database.db.AbC123", Kind::file, true});
    installer()._setup_database();
    const std::string line =
        "   Removed an unfinished copy left by an interrupted run: " + data_folder() +
        "/.database.db.AbC123\n";
    EXPECT_TRUE(platform.console.starts_with("Installing Database ...\n" + line +
                                             "   No database found to check encryption status.\n"))
        << platform.console;
    EXPECT_NE(read_file(data_folder() + "/logs/install-20261217-093015.log").find("] " + line),
              std::string::npos);
}

TEST_F(LeftoversTest, AFailureIsShownAndTheOtherCopiesAreStillRemoved) {
    plant(data_folder(), {".database.db.AbC123", Kind::file, true});
    plant(data_folder(), {".database-1797500000.bak.x9Y8z7", Kind::file, true});
    plant(quarantine_folder(),
          {".database-unencrypted-20261217-093015.db.AbC123", Kind::file, true});
    platform.inject_fault(test_support::FakeOperation::remove_file, ".database.db.AbC123",
                          "cannot delete '.database.db.AbC123': Operation not permitted");
    platform.inject_fault(test_support::FakeOperation::list_folder, "Documents",
                          "cannot list 'Documents': Permission denied");
    installer()._remove_unfinished_copies();
    EXPECT_EQ(platform.console,
              "   Removed an unfinished copy left by an interrupted run: " + data_folder() +
                  "/.database-1797500000.bak.x9Y8z7\n"
                  "   Could not remove an unfinished copy left by an interrupted run: cannot "
                  "delete '.database.db.AbC123': Operation not permitted\n"
                  "   Could not look for what interrupted runs left: cannot list 'Documents': "
                  "Permission denied\n");
    EXPECT_TRUE(fs::exists(data_folder() + "/.database.db.AbC123"));
    EXPECT_TRUE(
        fs::exists(quarantine_folder() + "/.database-unencrypted-20261217-093015.db.AbC123"));
    EXPECT_FALSE(installer().installation_failed);
}

TEST_F(LeftoversTest, NothingToRemoveOrNoFolderPrintsNothing) {
    plant(data_folder(), {"database.db", Kind::file, false});
    installer()._remove_unfinished_copies();
    installer()._remove_abandoned_unpack_folders();
    EXPECT_EQ(platform.console, "");
    EXPECT_FALSE(fs::exists(quarantine_folder()));
    EXPECT_FALSE(fs::exists(platform.temp));
}

TEST_F(LeftoversTest, AbandonedUnpackFoldersAreRemovedButNeverOneALiveRunHolds) {
    const std::vector<Planted> entries = {
        {"installer-unpack-AbC123", Kind::folder, true},
        {"installer-unpack-LiVe12", Kind::folder, false},
        {"installer-unpack-AbC12", Kind::folder, false},
        {"installer-unpack-AbC1234", Kind::folder, false},
        {"installer-AbC123", Kind::folder, false},
        {"installer-unpack-FiLe12", Kind::file, false},
        {"installer-unpack-LiNk12", Kind::link, false},
    };
    for (const Planted& entry : entries) {
        plant(platform.temp, entry);
    }
    const HeldFolder live_run(platform.temp + "/installer-unpack-LiVe12");
    installer()._remove_abandoned_unpack_folders();

    for (const Planted& entry : entries) {
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(!fs::exists(fs::symlink_status(platform.temp + "/" + entry.name)), entry.removed);
    }
    EXPECT_EQ(read_file(platform.temp + "/installer-unpack-LiVe12/inside"),
              "inside installer-unpack-LiVe12");
    EXPECT_EQ(read_file(elsewhere() + "/installer-unpack-LiNk12"),
              "led to by installer-unpack-LiNk12");
    EXPECT_EQ(platform.console, "Removed the unpack folder of an interrupted run: " +
                                    platform.temp + "/installer-unpack-AbC123\n");
}

TEST_F(LeftoversTest, AnUnpackFolderThatCannotBeRemovedIsShownAndTheRunGoesOn) {
    plant(platform.temp, {"installer-unpack-AbC123", Kind::folder, false});
    platform.inject_fault(test_support::FakeOperation::remove_abandoned_unpack_folder,
                          "installer-unpack-AbC123",
                          "cannot remove folder 'installer-unpack-AbC123': Permission denied");
    EXPECT_TRUE(installer().run_installation());
    EXPECT_NE(platform.console.find(
                  banner() +
                  "Could not remove the unpack folder of an interrupted run: cannot remove folder "
                  "'installer-unpack-AbC123': Permission denied\n"
                  "Installing API ... Done!\n"),
              std::string::npos)
        << platform.console;
}

}  // namespace
