// Upgrading a database with small scripts folders: the version table, one transaction per
// revision, what a failing revision leaves behind, and the columns a revision may not drop.
#include "migrations/command.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include "migrations/script_directory.h"
#include "migrations/version_table.h"
#include "script_fixtures.h"

namespace {

using migrations::Config;
using migrations_test::expect_mentions;
using migrations_test::migration_error_of;
using migrations_test::write_script;

const int READ_WRITE_CREATE = SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE;

// Three revisions: r1 creates a table of people and one of notes, r2 adds a row, r3 rebuilds
// the people table with an extra column.
void write_people_history(const std::filesystem::path& script_location) {
    write_script(script_location, "r1", "None",
                 "CREATE TABLE people (\n\tid INTEGER NOT NULL, \n\tname VARCHAR, \n"
                 "\tPRIMARY KEY (id)\n);\n"
                 "CREATE TABLE notes (\n\tperson_id INTEGER NOT NULL, \n\ttext VARCHAR, \n"
                 "\tPRIMARY KEY (person_id), \n"
                 "\tFOREIGN KEY(person_id) REFERENCES people (id) ON DELETE CASCADE\n);\n");
    write_script(script_location, "r2", "r1", "INSERT INTO people (id, name) VALUES (7, 'Ada');\n");
    write_script(script_location, "r3", "r2",
                 "CREATE TEMP TABLE _old AS SELECT * FROM people;\n"
                 "DROP TABLE people;\n"
                 "CREATE TABLE people (\n\tid INTEGER NOT NULL, \n\tname VARCHAR, \n"
                 "\tage INTEGER, \n\tPRIMARY KEY (id)\n);\n"
                 "INSERT INTO people (id, name) SELECT id, name FROM _old;\n"
                 "DROP TABLE _old;\n");
}

// A database to upgrade through the revisions of write_people_history.
class Upgrade : public ::testing::Test {
  protected:
    Upgrade()
        : config_(migrations_test::write_ini(folder_.path(), folder_.path() / "alembic")),
          db_(folder_ / "database.db", READ_WRITE_CREATE) {
        write_people_history(scripts());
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

// A caller that may no longer read the scripts' folder while it migrates reads them beforehand.
TEST_F(Upgrade, ScriptsReadBeforehandAreTheOnesApplied) {
    config_.attributes.scripts = std::make_shared<const migrations::ScriptDirectory>(
        migrations::ScriptDirectory::from_config(config_));
    std::filesystem::remove_all(scripts());
    EXPECT_EQ(migrations::upgrade(config_), (std::vector<std::string>{"r1", "r2", "r3"}));
    EXPECT_EQ(revision(), "r3");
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

TEST_F(Upgrade, ARebuildThatWouldDropColumnsNoRevisionCreatedIsRolledBack) {
    // Stamped r2, but its people table already holds columns that r3's rebuild does not list.
    migrations::upgrade(config_, "r2");
    db_.exec(
        "ALTER TABLE people ADD COLUMN nickname VARCHAR;"
        "ALTER TABLE people ADD COLUMN shoe_size INTEGER;"
        "UPDATE people SET nickname = 'Countess', shoe_size = 37;");

    const auto message = migration_error_of([&] { migrations::upgrade(config_); });
    expect_mentions(message,
                    {"migration script '" + (scripts() / "versions" / "r3_step.sql").string() + "'",
                     "table 'people' has columns this revision would drop but does not "
                     "know of: nickname, shoe_size;",
                     "stamped with the wrong revision"});
    EXPECT_EQ(message.find("notes"), std::string::npos) << message;
    EXPECT_EQ(revision(), "r2");
    EXPECT_EQ(count("alembic_version"), 1);
    EXPECT_EQ(
        db_.execAndGet("SELECT group_concat(name) FROM pragma_table_info('people')").getString(),
        "id,name,nickname,shoe_size");
    EXPECT_EQ(db_.execAndGet("SELECT id || '|' || name || '|' || nickname || '|' || shoe_size "
                             "FROM people")
                  .getString(),
              "7|Ada|Countess|37");
    EXPECT_EQ(count("sqlite_temp_master"), 0) << "the rebuild's copy went with the rollback";
}

TEST(UnknownColumns, OnlyColumnsLostWithoutTheRevisionKnowingThemStopAnUpgrade) {
    struct Case {
        const char* name;
        const char* at_r2;  // run on the database once it is at r2
        const char* r4;     // the SQL of a fourth revision, or nullptr
        const char* query;
        const char* expected;
    };
    const Case cases[] = {
        {"an extra column of a table the revisions leave alone stays",
         "ALTER TABLE notes ADD COLUMN mood VARCHAR;"
         "INSERT INTO notes VALUES (7, 'hi', 'glad');",
         nullptr, "SELECT mood FROM notes", "glad"},
        {"a column spelled in other case is the same column",
         "DROP TABLE people;"
         "CREATE TABLE people (ID INTEGER NOT NULL, NAME VARCHAR, PRIMARY KEY (ID));"
         "INSERT INTO people VALUES (7, 'Ada');",
         nullptr,
         "SELECT group_concat(name) || ':' || (SELECT name FROM people) "
         "FROM pragma_table_info('people')",
         "id,name,age:Ada"},
        {"columns the history created may be dropped on purpose", "",
         "CREATE TEMP TABLE _old AS SELECT * FROM people;\n"
         "DROP TABLE people;\n"
         "CREATE TABLE people (\n\tid INTEGER NOT NULL, \n\tPRIMARY KEY (id)\n);\n"
         "INSERT INTO people (id) SELECT id FROM _old;\n"
         "DROP TABLE _old;\n",
         "SELECT group_concat(name) FROM pragma_table_info('people')", "id"},
        {"a table dropped as a whole takes its extra columns with it",
         "ALTER TABLE notes ADD COLUMN mood VARCHAR;", "DROP TABLE notes;\n",
         "SELECT count(*) FROM sqlite_master WHERE name = 'notes'", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::TempFolder folder;
        const auto script_location = folder.path() / "alembic";
        write_people_history(script_location);
        if (c.r4 != nullptr) {
            write_script(script_location, "r4", "r3", c.r4);
        }
        Config config(migrations_test::write_ini(folder.path(), script_location));
        SQLite::Database db(folder / "database.db", READ_WRITE_CREATE);
        config.attributes.engine = &db;
        migrations::upgrade(config, "r2");
        db.exec(c.at_r2);

        EXPECT_NO_THROW(migrations::upgrade(config));
        EXPECT_EQ(migrations::current_revision(db), c.r4 != nullptr ? "r4" : "r3");
        EXPECT_EQ(db.execAndGet(c.query).getString(), c.expected);
    }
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

TEST_F(Upgrade, RefusesSeveralRevisionsWhereverTheRevisionIsReadAndChangesNothing) {
    struct Case {
        const char* name;
        std::vector<std::string> rows;  // in the order SQLite returns them
    };
    const Case cases[] = {
        {"head first", {"r3", "r4"}},
        {"head second", {"r1", "r3"}},
        {"three rows", {"r1", "r2", "r3"}},
    };
    migrations::upgrade(config_);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        db_.exec("DELETE FROM alembic_version");
        for (const auto& row : c.rows) {
            db_.exec("INSERT INTO alembic_version (version_num) VALUES ('" + row + "')");
        }
        std::string listed;
        for (const auto& row : c.rows) {
            listed += (listed.empty() ? "'" : ", '") + row + "'";
        }
        const std::string refusal = "cannot read the revision of database '" + db_.getFilename() +
                                    "': alembic_version holds several revisions (" + listed +
                                    ") where it must hold one; which revision its schema is at "
                                    "cannot be told";
        EXPECT_EQ(migration_error_of([&] { migrations::current_revision(db_); }), refusal);
        EXPECT_EQ(migration_error_of([&] { migrations::stored_revision(db_); }), refusal);
        EXPECT_EQ(migration_error_of([&] { migrations::upgrade(config_); }), refusal);
        EXPECT_EQ(count("alembic_version"), static_cast<int>(c.rows.size()));
        EXPECT_EQ(
            db_.execAndGet("SELECT count(*) FROM sqlite_master WHERE name = 'people'").getInt(), 1);
    }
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
