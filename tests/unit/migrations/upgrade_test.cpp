// Upgrading a database with small scripts folders: the version table, one transaction per
// revision, and what a failing revision leaves behind.
#include "migrations/command.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include "migrations/version_table.h"
#include "script_fixtures.h"

namespace {

using migrations::Config;
using migrations_test::expect_mentions;
using migrations_test::migration_error_of;
using migrations_test::write_script;

const int kReadWriteCreate = SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE;

// A scripts folder of three revisions: r1 creates a table of members, r2 adds a row, r3
// rebuilds the table with an extra column.
class Upgrade : public ::testing::Test {
  protected:
    Upgrade()
        : config_(migrations_test::write_ini(folder_.path(), folder_.path() / "alembic")),
          db_(folder_ / "database.db", kReadWriteCreate) {
        write_script(scripts(), "r1", "None",
                     "CREATE TABLE people (\n\tid INTEGER NOT NULL, \n\tname VARCHAR, \n"
                     "\tPRIMARY KEY (id)\n);\n"
                     "CREATE TABLE notes (\n\tperson_id INTEGER NOT NULL, \n\ttext VARCHAR, \n"
                     "\tPRIMARY KEY (person_id), \n"
                     "\tFOREIGN KEY(person_id) REFERENCES people (id) ON DELETE CASCADE\n);\n");
        write_script(scripts(), "r2", "r1", "INSERT INTO people (id, name) VALUES (7, 'Ada');\n");
        write_script(scripts(), "r3", "r2",
                     "CREATE TEMP TABLE _old AS SELECT * FROM people;\n"
                     "DROP TABLE people;\n"
                     "CREATE TABLE people (\n\tid INTEGER NOT NULL, \n\tname VARCHAR, \n"
                     "\tage INTEGER, \n\tPRIMARY KEY (id)\n);\n"
                     "INSERT INTO people (id, name) SELECT id, name FROM _old;\n"
                     "DROP TABLE _old;\n");
        config_.attributes.engine = &db_;
    }

    std::filesystem::path scripts() const { return folder_.path() / "alembic"; }
    std::optional<std::string> revision() { return migrations::current_revision(db_); }
    int count(const std::string& table) {
        return db_.execAndGet("SELECT count(*) FROM " + table).getInt();
    }

    test_support::TempFolder folder_;
    Config config_;
    SQLite::Database db_;
};

TEST_F(Upgrade, AppliesEveryRevisionOfAnEmptyDatabaseAndRecordsTheHead) {
    EXPECT_THROW(revision(), migrations::VersionTableMissing);

    EXPECT_EQ(migrations::upgrade(config_), (std::vector<std::string>{"r1", "r2", "r3"}));
    EXPECT_EQ(revision(), "r3");
    EXPECT_EQ(count("alembic_version"), 1);
    EXPECT_EQ(db_.execAndGet("SELECT name FROM people WHERE id = 7").getString(), "Ada");
    EXPECT_TRUE(migrations::upgrade(config_).empty());
}

TEST_F(Upgrade, CountsAnEmptyVersionTableAsNeverMigrated) {
    db_.exec(
        "CREATE TABLE alembic_version (version_num VARCHAR(32) NOT NULL, "
        "CONSTRAINT alembic_version_pkc PRIMARY KEY (version_num))");
    EXPECT_EQ(revision(), std::nullopt);

    EXPECT_EQ(migrations::upgrade(config_).size(), 3u);
    EXPECT_EQ(revision(), "r3");
    EXPECT_EQ(count("alembic_version"), 1);
}

TEST_F(Upgrade, ContinuesFromTheStoredRevision) {
    migrations::upgrade(config_, "r2");
    EXPECT_EQ(revision(), "r2");

    EXPECT_EQ(migrations::upgrade(config_), (std::vector<std::string>{"r3"}));
    EXPECT_EQ(count("people"), 1);
}

TEST_F(Upgrade, AFailingRevisionLeavesTheDatabaseAtTheLastWholeRevision) {
    write_script(scripts(), "r3", "r2",
                 "INSERT INTO people (id, name) VALUES (8, 'Grace');\n"
                 "DELETE FROM people WHERE id = 7;\n"
                 "\n"
                 "INSERT INTO no_such_table VALUES (1);\n");
    const auto message = migration_error_of([&] { migrations::upgrade(config_); });

    expect_mentions(message, {(scripts() / "versions" / "r3_step.sql").string(), "line 11",
                              "no such table: no_such_table"});
    EXPECT_EQ(revision(), "r2");
    EXPECT_EQ(count("alembic_version"), 1);
    EXPECT_EQ(db_.execAndGet("SELECT group_concat(name) FROM people").getString(), "Ada");
}

TEST_F(Upgrade, AFailingFirstRevisionLeavesNoVersionTable) {
    write_script(scripts(), "r1", "None", "CREATE TABLE people (id INTEGER);\nSELECT nonsense(;\n");
    expect_mentions(migration_error_of([&] { migrations::upgrade(config_); }),
                    {"r1_step.sql", "syntax error"});
    EXPECT_FALSE(db_.tableExists("people"));
    EXPECT_FALSE(db_.tableExists("alembic_version"));
}

TEST_F(Upgrade, RebuildingAReferencedTableKeepsReferringRowsWhenForeignKeysAreOn) {
    migrations::upgrade(config_, "r2");
    db_.exec("INSERT INTO notes (person_id, text) VALUES (7, 'kept')");
    db_.exec("PRAGMA foreign_keys = ON");

    migrations::upgrade(config_);
    EXPECT_EQ(count("notes"), 1);
    EXPECT_EQ(db_.execAndGet("PRAGMA foreign_keys").getInt(), 1);
}

TEST_F(Upgrade, RefusesToRunWithoutAnAttachedDatabase) {
    config_.attributes.engine = nullptr;
    expect_mentions(migration_error_of([&] { migrations::upgrade(config_); }),
                    {"alembic.ini", "no database attached under \"engine\""});
}

TEST_F(Upgrade, RefusesADatabaseAtARevisionTheFolderDoesNotKnow) {
    migrations::upgrade(config_);
    db_.exec("UPDATE alembic_version SET version_num = 'from_the_future'");
    expect_mentions(migration_error_of([&] { migrations::upgrade(config_); }),
                    {"'from_the_future' is not a revision"});
    EXPECT_EQ(revision(), "from_the_future");
}

TEST(CurrentRevision, ReportsAFileThatIsNotADatabaseAsAnErrorNotAsNeverMigrated) {
    test_support::TempFolder folder;
    test_support::write_file(folder.path() / "database.db", std::string(4096, 'x'));
    SQLite::Database db(folder / "database.db", SQLite::OPEN_READWRITE);
    try {
        migrations::current_revision(db);
        ADD_FAILURE() << "no error";
    } catch (const migrations::VersionTableMissing& error) {
        ADD_FAILURE() << "taken for a missing table: " << error.what();
    } catch (const migrations::MigrationError& error) {
        expect_mentions(error.what(), {"database.db", "file is not a database"});
    }
}

}  // namespace
