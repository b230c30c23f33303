// The database stage on real SQLite files: fresh database, upgrade, backups, an up-to-date
// database, and the failures that abort the run.
#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>

#include "database_files.h"
#include "dying_writer.h"
#include "installer/installation_error.h"
#include "installer_fixture.h"
#include "migrations/config.h"
#include "migrations/script_directory.h"

namespace {

using test_support::InstallerTest;
using test_support::read_file;
using test_support::write_file;

std::string head_revision() {
    return migrations::ScriptDirectory(std::string(INSTALLER_SOURCE_DIR) + "/alembic")
        .get_current_head();
}

std::vector<std::string> table_names(const std::string& database) {
    SQLite::Database db(database);
    SQLite::Statement query(db,
                            "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
    std::vector<std::string> names;
    while (query.executeStep()) {
        names.push_back(query.getColumn(0).getString());
    }
    return names;
}

class DatabaseStageTest : public InstallerTest {
  protected:
    DatabaseStageTest() {
        platform.random_values = {12345678};
        installer()._create_directories();
    }

    std::string database() const { return platform.app_data + "/Kelmtemp/database.db"; }
    std::string backup(std::int64_t epoch, const std::string& suffix = "") const {
        return platform.app_data + "/Kelmtemp/database-" + std::to_string(epoch) + suffix + ".bak";
    }

    // A later run on the same workstation: a new installer object on the same folders.
    void run_stage_again() {
        platform.console.clear();
        platform.notices.clear();
        platform.events.clear();
        installer::ApplicationInstaller again(platform, test_support::TEST_MASTER_PIN,
                                              test_support::TEST_KDF_SALT,
                                              test_support::installer_registry());
        again._setup_database();
    }
};

TEST_F(DatabaseStageTest, AFreshDatabaseIsCreatedMigratedToHeadAndGetsAResetPin) {
    installer()._setup_database();
    EXPECT_EQ(platform.console,
              "Installing Database ...\n"
              "   No database found to check encryption status.\n"
              "The alembic_version table does not exist, applying all migrations.\n"
              "   Migrating Database...\n"
              "   Checking reset pin in database...\n"
              "Done!\n");
    EXPECT_EQ(platform.events,
              (std::vector<std::string>{"sleep 1", "notice 🔑 CRITICAL: Admin Reset PIN Generated",
                                        "sleep 0.5"}));
    SQLite::Database db(database());
    EXPECT_EQ(db.execAndGet("SELECT version_num FROM alembic_version").getString(),
              head_revision());
    EXPECT_EQ(table_names(database()),
              (std::vector<std::string>{"alembic_version", "core_software", "encrypted_database",
                                        "members", "operator_settings", "tests_energy",
                                        "tests_primary", "tests_segmental", "users"}));
    EXPECT_FALSE(std::filesystem::exists(backup(platform.now_epoch))) << "nothing to back up";
}

TEST_F(DatabaseStageTest, ALaterRunBacksUpAndFindsTheDatabaseUpToDate) {
    installer()._setup_database();
    const std::string before = read_file(database());
    run_stage_again();
    EXPECT_EQ(platform.console,
              "Installing Database ...\n"
              "   Database is already encrypted.\n"
              "   Database existing, creating backup before migrations...\n"
              "   Backup file: " +
                  backup(platform.now_epoch) +
                  "\n"
                  "   Database is already up to date.\n"
                  "   Checking reset pin in database...\n"
                  "   Reset PIN already exists, skipping generation.\n"
                  "Done!\n");
    EXPECT_TRUE(platform.notices.empty());
    EXPECT_EQ(read_file(backup(platform.now_epoch)), before);
}

TEST_F(DatabaseStageTest, ABackupNeverReplacesOneMadeInTheSameSecond) {
    write_file(database(), "");
    write_file(backup(platform.now_epoch), "earlier backup");
    write_file(backup(platform.now_epoch, "-1"), "another earlier backup");
    installer()._backup_existing_database(database());
    EXPECT_EQ(read_file(backup(platform.now_epoch)), "earlier backup");
    EXPECT_EQ(read_file(backup(platform.now_epoch, "-1")), "another earlier backup");
    EXPECT_TRUE(std::filesystem::exists(backup(platform.now_epoch, "-2")));
    EXPECT_EQ(platform.console,
              "   Database existing, creating backup before migrations...\n"
              "   Backup file: " +
                  backup(platform.now_epoch, "-2") + "\n");
}

TEST_F(DatabaseStageTest, ABackupThatFailsLeavesNoFileThatCouldPassForOne) {
    write_file(database(), "the operator's data");
    platform.inject_fault(test_support::FakeOperation::copy_to_new_file, ".bak",
                          "cannot copy: No space left on device");
    EXPECT_THROW(installer()._backup_existing_database(database()), std::exception);
    for (const auto& entry : std::filesystem::directory_iterator(platform.app_data + "/Kelmtemp")) {
        EXPECT_EQ(entry.path().filename(), "database.db") << "left behind: " << entry.path();
    }
    EXPECT_EQ(read_file(database()), "the operator's data");
}

// While it lives, files this process writes cannot grow past `bytes`: a write beyond fails with
// EFBIG (SIGXFSZ ignored), as on a full disk, part-way through a copy.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &previous_);
        previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = previous_;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previous_handler_);
    }

  private:
    rlimit previous_{};
    void (*previous_handler_)(int) = nullptr;
};

// The real copy breaks after 64 KiB of 1 MiB were written: neither a .bak nor the copy's staging
// file may be left, and the database stays as it was.
TEST_F(DatabaseStageTest, ABackupWhoseCopyBreaksPartWayLeavesNoFileBehind) {
    const std::string data = "the operator's data" + std::string(1 << 20, 'd');
    write_file(database(), data);
    {
        const FileSizeLimit limit(64 * 1024);
        EXPECT_THROW(installer()._backup_existing_database(database()), std::exception);
    }
    for (const auto& entry : std::filesystem::directory_iterator(platform.app_data + "/Kelmtemp")) {
        EXPECT_EQ(entry.path().filename(), "database.db") << "left behind: " << entry.path();
    }
    EXPECT_EQ(read_file(database()), data);
}

TEST_F(DatabaseStageTest, ABackupHoldsWhatTheJournalOrWalHeldWithoutThem) {
    for (const auto leftover : {test_support::Leftover::hot_journal, test_support::Leftover::wal}) {
        SCOPED_TRACE(leftover == test_support::Leftover::wal ? "write-ahead log" : "hot journal");
        std::filesystem::remove_all(platform.app_data + "/Kelmtemp");
        std::filesystem::create_directories(platform.app_data + "/Kelmtemp");
        test_support::leave_dying_writer_database(database(), leftover, 1000, true);
        const std::string as_sqlite_reads_it = test_support::rows_in_place(database());

        installer()._backup_existing_database(database());
        EXPECT_EQ(test_support::rows_in_file_alone(backup(platform.now_epoch)), as_sqlite_reads_it);
        EXPECT_EQ(read_file(backup(platform.now_epoch)), read_file(database()))
            << "a byte copy of the settled file";
    }
}

TEST_F(DatabaseStageTest, AnUnencryptedDatabaseThatCouldNotBeMovedAsideIsNeverUpgraded) {
    write_file(database(), test_support::database_bytes("current", false));
    platform.inject_fault(test_support::FakeOperation::move_file, "database.db", "in use",
                          test_support::FaultKind::in_use);
    try {
        installer()._setup_database();
        FAIL() << "the stage must stop";
    } catch (const installer::InstallationError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "cannot upgrade '" + database() +
                      "': the database is not encrypted and could not be moved aside; close the "
                      "product and run the installer again");
    }
    EXPECT_EQ(read_file(database()), test_support::database_bytes("current", false));
    EXPECT_EQ(table_names(database()), (std::vector<std::string>{"members"}))
        << "not migrated, no marker table";
    for (const auto& entry : std::filesystem::directory_iterator(platform.app_data + "/Kelmtemp")) {
        EXPECT_EQ(entry.path().filename(), "database.db") << "no backup: " << entry.path();
    }
    EXPECT_EQ(platform.console.find("Done!"), std::string::npos);
}

TEST_F(DatabaseStageTest, AnEmptyVersionTableCountsAsNeverMigrated) {
    {
        SQLite::Database db(database(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db.exec(
            "CREATE TABLE alembic_version (version_num VARCHAR(32) NOT NULL, "
            "CONSTRAINT alembic_version_pkc PRIMARY KEY (version_num))");
        db.exec(
            "CREATE TABLE encrypted_database (encrypted BOOLEAN NOT NULL, PRIMARY KEY "
            "(encrypted))");
    }
    sql_data::orm::Engine engine(database());
    EXPECT_FALSE(installer()._is_database_up_to_date(engine));
    EXPECT_EQ(platform.console, "") << "the table is there, so nothing is said about it";
}

TEST_F(DatabaseStageTest, AVersionTableWithSeveralRowsStopsTheStageAndTheDatabaseStaysAsItIs) {
    struct Case {
        const char* name;
        std::vector<std::string> rows;  // inserted in this order, which SQLite returns them in
    };
    const std::string head = head_revision();
    const Case cases[] = {
        {"head first, a known revision second", {head, "d82b835f7b4c"}},
        {"head second", {"93218077e91f", head}},
        {"a made-up revision beside head", {head, "ffffffffffff"}},
    };
    installer()._setup_database();
    const std::string at_head = read_file(database());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(database(), at_head);
        {
            SQLite::Database db(database(), SQLite::OPEN_READWRITE);
            db.exec("DELETE FROM alembic_version");
            for (const auto& row : c.rows) {
                db.exec("INSERT INTO alembic_version (version_num) VALUES ('" + row + "')");
            }
        }
        const std::string before = read_file(database());
        try {
            run_stage_again();
            ADD_FAILURE() << "the stage must stop";
        } catch (const std::exception& error) {
            EXPECT_EQ(std::string(error.what()),
                      "cannot read the revision of database '" + database() +
                          "': alembic_version holds several revisions ('" + c.rows[0] + "', '" +
                          c.rows[1] +
                          "') where it must hold one; which revision its schema is at cannot be "
                          "told");
        }
        EXPECT_EQ(platform.console.find("up to date"), std::string::npos) << platform.console;
        EXPECT_EQ(platform.console.find("Migrating Database"), std::string::npos);
        EXPECT_EQ(platform.console.find("Done!"), std::string::npos);
        EXPECT_EQ(read_file(database()), before);
    }
}

TEST_F(DatabaseStageTest, ADatabaseAtHeadIsLeftAsItIsEvenWithAModelTableMissing) {
    installer()._setup_database();
    {
        SQLite::Database db(database(), SQLite::OPEN_READWRITE);
        db.exec("DROP TABLE tests_segmental");
    }
    sql_data::orm::Engine engine(database());
    platform.console.clear();
    installer()._run_database_migrations(engine);
    EXPECT_EQ(platform.console, "   Database is already up to date.\n");
    const auto tables = table_names(database());
    EXPECT_EQ(std::count(tables.begin(), tables.end(), "tests_segmental"), 0);
}

TEST_F(DatabaseStageTest, AfterAnUpgradeTheRegistrysMissingTablesAreCreated) {
    // A scripts folder whose only revision creates nothing of the registry's tables.
    write_file(platform.root("work/alembic.ini"), "[alembic]\nscript_location = alembic\n");
    write_file(
        platform.root("work/alembic/versions/0001_first.sql"),
        "-- First\n--\n-- Revision ID: 0001\n-- Revises: None\n-- Create Date: 2026-01-01\n\n"
        "-- upgrade\nCREATE TABLE unrelated (id INTEGER NOT NULL, PRIMARY KEY (id));\n");
    platform.working_directory = platform.root("work");
    sql_data::orm::Engine engine(database());
    installer()._run_database_migrations(engine);
    EXPECT_EQ(
        table_names(database()),
        (std::vector<std::string>{"alembic_version", "core_software", "members", "tests_energy",
                                  "tests_primary", "tests_segmental", "unrelated"}));
}

TEST_F(DatabaseStageTest, FailuresOfBackupOrMigrationAbortTheRunAndKeepTheBackup) {
    struct Case {
        const char* name;
        std::string alembic_ini;
        std::string database_bytes;
        std::string expected_error_part;
    };
    const Case cases[] = {
        {"malformed alembic.ini", "[alembic\nscript_location = alembic\n", "", "alembic.ini"},
        {"missing scripts folder", "[alembic]\nscript_location = nowhere\n", "", "versions"},
        {"not a database", "", std::string(2048, 'x'), "database.db"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        test_support::FakePlatform fresh;
        fresh.working_directory = INSTALLER_SOURCE_DIR;
        if (!test.alembic_ini.empty()) {
            write_file(fresh.root("work/alembic.ini"), test.alembic_ini);
            fresh.working_directory = fresh.root("work");
        }
        installer::ApplicationInstaller subject(fresh, test_support::TEST_MASTER_PIN,
                                                test_support::TEST_KDF_SALT,
                                                test_support::installer_registry());
        subject._create_directories();
        const std::string file = fresh.app_data + "/Kelmtemp/database.db";
        if (!test.database_bytes.empty()) {
            write_file(file, test.database_bytes);
        }
        try {
            subject._setup_database();
            FAIL() << "the stage should abort";
        } catch (const std::exception& error) {
            EXPECT_NE(std::string(error.what()).find(test.expected_error_part), std::string::npos)
                << error.what();
        }
        EXPECT_EQ(fresh.console.find("Done!"), std::string::npos);
        EXPECT_TRUE(fresh.notices.empty()) << "no reset PIN is shown";
        if (!test.database_bytes.empty()) {
            EXPECT_EQ(read_file(file), test.database_bytes);
            EXPECT_EQ(read_file(fresh.app_data + "/Kelmtemp/database-" +
                                std::to_string(fresh.now_epoch) + ".bak"),
                      test.database_bytes);
        }
    }
}

}  // namespace
