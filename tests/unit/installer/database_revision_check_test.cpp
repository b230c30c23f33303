// The check before anything is touched: a database at a revision this installer does not know,
// or recording several, ends the run before any process is stopped, file copied, setup program
// started or database or folder changed; every other database goes on to the stages as before.
#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "bundle/sha256.h"
#include "dying_writer.h"
#include "installer_fixture.h"
#include "migrations/command.h"
#include "migrations/script_directory.h"
#include "sql_data/variants.h"

namespace {

namespace fs = std::filesystem;
using test_support::InstallerTest;
using test_support::read_file;
using test_support::write_file;

// Log file name taken from the fake platform's clock. Depending on the case it is looked for under
// the data folder's logs or in the platform's temp folder.
const std::string LOG_NAME = "install-20261217-093015.log";
// A revision id that is not one of the shipped scripts' revisions.
const std::string MADE_UP = "ffffffffffff";
// A revision of the shipped scripts before head.
const std::string OLDER = "93218077e91f";

// Reads head from the shipped script directory, so the tests follow whatever scripts the source
// tree holds.
std::string head_revision() {
    return migrations::ScriptDirectory(std::string(INSTALLER_SOURCE_DIR) + "/alembic")
        .get_current_head();
}

// A database with the encryption marker table and, unless `rows` is none, alembic_version as
// Alembic creates it, holding `rows`.
void write_database(const std::string& file, const std::optional<std::vector<std::string>>& rows) {
    // SQLite creates the file but not its missing parent folders.
    fs::create_directories(fs::path(file).parent_path());
    SQLite::Database db(file, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    // The marker table is created in every case, so the file looks like the product's database
    // even when the version table is absent.
    db.exec(
        "CREATE TABLE encrypted_database (encrypted BOOLEAN NOT NULL, PRIMARY KEY (encrypted))");
    // No rows means no alembic_version table at all, which the check reports differently from an
    // empty table.
    if (!rows) {
        return;
    }
    // Same schema Alembic creates, including the named primary key on version_num.
    db.exec(
        "CREATE TABLE alembic_version (version_num VARCHAR(32) NOT NULL, "
        "CONSTRAINT alembic_version_pkc PRIMARY KEY (version_num))");
    for (const auto& row : *rows) {
        db.exec("INSERT INTO alembic_version (version_num) VALUES ('" + row + "')");
    }
}

// Returns the rows in the order SQLite yields them. The test asserts this order before the run,
// because the expected messages list revisions in that order.
std::vector<std::string> versions_in(const std::string& file) {
    SQLite::Database db(file);
    SQLite::Statement query(db, "SELECT version_num FROM alembic_version");
    std::vector<std::string> rows;
    while (query.executeStep()) {
        rows.push_back(query.getColumn(0).getString());
    }
    return rows;
}

// Every file under folder but `except`, by path, with the SHA-256 of its bytes.
std::map<std::string, std::string> files_under(const std::string& folder,
                                               const std::string& except = "") {
    // Maps each file path to the hex SHA-256 of its bytes. The maps taken before and after a run
    // are compared, with `except` dropping the newly written log from the after map.
    std::map<std::string, std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().string() != except) {
            bundle::Sha256 digest;
            digest.update(read_file(entry.path()));
            found[entry.path().string()] = bundle::to_hex(digest.finish());
        }
    }
    return found;
}

// Joins revisions with a comma before all but the first, e.g. {"a", "b"} gives 'a', 'b'.
std::string quoted(const std::vector<std::string>& revisions) {
    std::string text;
    for (const auto& revision : revisions) {
        text += (text.empty() ? "'" : ", '") + revision + "'";
    }
    return text;
}

// Appends the shared tail that every refusal notice carries after its own lines.
std::vector<std::string> refusal_notice(std::vector<std::string> lines) {
    lines.insert(lines.end(),
                 {
                     "",
                     "NOTHING WAS CHANGED:",
                     "• No program was stopped and no file was replaced",
                     "• The database was left as it is",
                     "",
                     "WHAT YOU NEED TO DO:",
                     "1. Get the newest installer of " + std::string(sql_data::APP_NAME),
                     "2. Run it instead of this one",
                     "",
                     "Need help? Contact support and include this message.",
                 });
    return lines;
}

class DatabaseRevisionCheckTest : public InstallerTest {
  protected:
    // Each case on a workstation of its own where the product and its API are running: a run
    // that goes on stops them.
    static std::unique_ptr<test_support::FakePlatform> workstation() {
        auto platform = std::make_unique<test_support::FakePlatform>();
        platform->working_directory = INSTALLER_SOURCE_DIR;
        // Two running processes. A run that goes on lists and stops both, while a refusal must
        // leave listings at zero.
        platform->processes = {{51, std::string(sql_data::PROCESS_NAME) + ".exe"},
                               {52, "kelmapi.exe"}};
        return platform;
    }

    // The [database] facts of the run's log, without their offsets.
    std::vector<std::string> database_facts(const std::string& log_file) const {
        // A missing log gives no facts instead of failing the read.
        std::vector<std::string> facts;
        if (!fs::exists(log_file)) {
            return facts;
        }
        const std::string log = read_file(log_file);
        // Each fact runs from after this marker to the end of its line, so the timestamp and
        // offset before it are dropped. For example, "... ] [database] Revision check: x\n" yields
        // "Revision check: x".
        const std::string marker = "] [database] ";
        for (std::size_t at = log.find(marker); at != std::string::npos;
             at = log.find(marker, at + 1)) {
            const std::size_t start = at + marker.size();
            // If no newline follows, find returns npos and substr takes the rest of the log.
            facts.push_back(log.substr(start, log.find('\n', start) - start));
        }
        return facts;
    }
};

// One refusal scenario. The expected console line, notice and log fact are functions of the
// database path, which is only known once the installer is built.
struct RefusalCase {
    const char* name;
    bool in_old_folder;  // else in the data folder
    std::vector<std::string> rows;
    // What the run reports, given the database's path.
    std::function<std::string(const std::string&)> console_line;
    std::string title;
    std::function<std::vector<std::string>(const std::string&)> notice;
    std::string fact;  // the revision check's log fact after "<path>: "
};

TEST_F(DatabaseRevisionCheckTest, ADatabaseThisInstallerCannotUpgradeEndsTheRunBeforeAnyChange) {
    const std::string head = head_revision();
    // Builds the case for a single unknown revision. The name and the folder flag are filled in
    // after push_back.
    const auto unknown = [](const std::string& revision) {
        return RefusalCase{
            "",
            false,
            {revision},
            [revision](const std::string& file) {
                return "Database '" + file + "' is at revision '" + revision +
                       "', which this installer does not know; nothing was changed: run the "
                       "newest installer.";
            },
            "❌ Database Is Newer Than This Installer",
            [revision](const std::string& file) {
                return refusal_notice({
                    "The database is at a revision this installer does not know:",
                    "a newer installer has most likely upgraded it already.",
                    "",
                    "DATABASE:",
                    "• File: " + file,
                    "• Revision: " + revision,
                });
            },
            "'" + revision + "', not one of this installer's",
        };
    };
    // Builds the case for several rows. The quoted list is made once and captured by both the
    // console and notice builders.
    const auto several = [](std::vector<std::string> rows) {
        const std::string listed = quoted(rows);
        return RefusalCase{
            "",
            false,
            rows,
            [listed](const std::string& file) {
                return "Database '" + file + "' records several revisions (" + listed +
                       "); nothing was changed: run the newest installer.";
            },
            "❌ Database Revision Cannot Be Told",
            [listed](const std::string& file) {
                return refusal_notice({
                    "The database records several revisions where it must record one,",
                    "so this installer cannot tell which revision it is at.",
                    "",
                    "DATABASE:",
                    "• File: " + file,
                    "• Revisions: " + listed,
                });
            },
            "several revisions (" + listed + ")",
        };
    };
    std::vector<RefusalCase> cases;
    cases.push_back(unknown(MADE_UP));
    cases.back().name = "unknown revision in the data folder";
    cases.push_back(unknown(MADE_UP));
    cases.back().name = "unknown revision in the older installation's folder only";
    cases.back().in_old_folder = true;
    // alembic_version's primary key orders the rows SQLite returns.
    cases.push_back(several({head, "d82b835f7b4c"}));
    // Two rows are refused even when both are known revisions, so the row count alone decides.
    cases.back().name = "two known revisions, head first";
    cases.push_back(several({OLDER, head}));
    cases.back().name = "two known revisions, head second";
    cases.push_back(several({head, MADE_UP}));
    // A made-up revision beside head still gets the several-revisions refusal, not the
    // unknown-revision one.
    cases.back().name = "a made-up revision beside head";

    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const auto workstation_platform = workstation();
        test_support::FakePlatform& fresh = *workstation_platform;
        installer::ApplicationInstaller subject(fresh, test_support::TEST_MASTER_PIN,
                                                test_support::TEST_KDF_SALT,
                                                test_support::installer_registry());
        // Old-folder cases put the database only in the older installation's folder; every other
        // case puts it in the data folder.
        const std::string file =
            (test.in_old_folder ? subject.old_files_folder : subject.temp_files_folder) +
            "/database.db";
        write_database(file, test.rows);
        // ASSERT stops the case if SQLite orders the rows differently, since every expected
        // message lists them in test.rows order.
        ASSERT_EQ(versions_in(file), test.rows) << "the rows in the order SQLite returns them";
        if (test.in_old_folder) {
            // A second file in the older folder, so the before and after comparison covers more
            // than the database.
            write_file(subject.old_files_folder + "/settings.ini", "older installation's");
        }
        // Snapshot taken after everything is set down and before the run.
        const auto before = files_under(fresh.root());

        EXPECT_FALSE(subject.run_installation());

        // When the database sits only in the older folder, the data folder does not exist and the
        // log is expected in the platform's temp folder instead.
        const std::string log_file = test.in_old_folder
                                         ? fresh.temp + "/" + LOG_NAME
                                         : subject.temp_files_folder + "/logs/" + LOG_NAME;
        // Banner, refusal line, then the log location: nothing else is printed.
        EXPECT_EQ(fresh.console,
                  banner() + test.console_line(file) + "\nLog file: " + log_file + "\n");
        // Exactly two notices: the specific refusal first, then the general failure.
        ASSERT_EQ(fresh.notices.size(), 2u);
        EXPECT_EQ(fresh.notices[0].title, test.title);
        EXPECT_EQ(fresh.notices[0].lines, test.notice(file));
        EXPECT_EQ(fresh.notices[1].title, "❌ Installation Failed");
        EXPECT_EQ(fresh.events, (std::vector<std::string>{"sleep 1", "notice " + test.title,
                                                          "notice ❌ Installation Failed"}));
        EXPECT_EQ(fresh.listings, 0) << "no process listed, so none stopped";
        EXPECT_TRUE(fresh.launches.empty()) << "no setup program started";
        EXPECT_TRUE(subject.installation_failed);

        // Comparing the whole tree with only the log excluded shows that no file was created,
        // changed or removed.
        EXPECT_EQ(files_under(fresh.root(), log_file), before)
            << "every file as it was; only the log is new";
        // The installation folder must not have been created.
        EXPECT_FALSE(fs::exists(subject.installation_folder));
        // The data folder exists afterwards only in the cases where the test created it to hold
        // the database.
        EXPECT_EQ(fs::exists(subject.temp_files_folder), !test.in_old_folder);

        // Exactly one database fact, the revision check's own line.
        EXPECT_EQ(database_facts(log_file),
                  (std::vector<std::string>{"Revision check: " + file + ": " + test.fact}));
    }
}

// One go-on scenario. set_down receives the data-folder and older-folder database paths, and fact
// builds the expected first log fact from them.
struct GoOnCase {
    const char* name;
    // Sets the databases down, given the data-folder and older installation's files.
    std::function<void(const std::string&, const std::string&)> set_down;
    std::function<std::string(const std::string&, const std::string&)> fact;
};

TEST_F(DatabaseRevisionCheckTest, EveryOtherDatabaseGoesOnToTheStagesAsBefore) {
    // Returns a setter that migrates a fresh SQLite file to the given revision using the shipped
    // scripts, with the open connection handed to the migration config.
    const auto at = [](const std::string& revision) {
        return [revision](const std::string& file, const std::string&) {
            SQLite::Database db(file, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            migrations::Config config(std::string(INSTALLER_SOURCE_DIR) + "/alembic.ini");
            config.set_main_option("script_location",
                                   std::string(INSTALLER_SOURCE_DIR) + "/alembic");
            config.attributes.engine = &db;
            migrations::upgrade(config, revision);
        };
    };
    // Builds the expected fact for a database found in the data folder.
    const auto in_data = [](const std::string& fact) {
        return [fact](const std::string& data, const std::string&) {
            return "Revision check: " + data + ": " + fact;
        };
    };
    // The suffix the log adds when the check hands the database on without deciding.
    const std::string left = "; left to the database stage";
    const GoOnCase cases[] = {
        {"no database anywhere", [](const std::string&, const std::string&) {},
         [](const std::string&, const std::string&) {
             return std::string("Revision check: no database to upgrade");
         }},
        {"no version table",
         [](const std::string& data, const std::string&) { write_database(data, std::nullopt); },
         in_data("none (no alembic_version table)" + left)},
        {"empty version table",
         [](const std::string& data, const std::string&) {
             write_database(data, std::vector<std::string>{});
         },
         in_data("none (empty alembic_version table)" + left)},
        {"not a database",
         [](const std::string& data, const std::string&) {
             // 2048 bytes of 'x', which SQLite reports as not a database.
             write_file(data, std::string(2048, 'x'));
         },
         [left](const std::string& data, const std::string&) {
             return "Revision check: " + data +
                    ": unknown (cannot read the revision of database '" + data +
                    "': file is not a database)" + left;
         }},
        {"a hot journal, which a reader cannot roll back",
         [](const std::string& data, const std::string&) {
             // The recorded revision is the made-up one, but the read fails. The run goes on
             // instead of refusing, because the revision cannot be learned.
             write_database(data, std::vector<std::string>{MADE_UP});
             test_support::leave_dying_writer_database(data, test_support::Leftover::hot_journal,
                                                       1000, false);
         },
         [left](const std::string& data, const std::string&) {
             return "Revision check: " + data +
                    ": unknown (cannot read the revision of database '" + data +
                    "': attempt to write a readonly database)" + left;
         }},
        {"a known older revision", at(OLDER), in_data("'" + OLDER + "', one of this installer's")},
        {"a known older revision in the older installation's folder only",
         [&](const std::string&, const std::string& old) {
             // The data folder stays empty, so the check falls back to the older installation's
             // database.
             fs::create_directories(fs::path(old).parent_path());
             at(OLDER)(old, old);
         },
         [&](const std::string&, const std::string& old) {
             return "Revision check: " + old + ": '" + OLDER + "', one of this installer's";
         }},
        {"the data folder's known revision decides over the older folder's unknown one",
         [&](const std::string& data, const std::string& old) {
             // The data folder is at head and the older folder holds an unknown revision. Only the
             // data-folder database is checked, so the run goes on.
             at(head_revision())(data, data);
             write_database(old, std::vector<std::string>{MADE_UP});
         },
         in_data("'" + head_revision() + "', one of this installer's")},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const auto workstation_platform = workstation();
        test_support::FakePlatform& fresh = *workstation_platform;
        installer::ApplicationInstaller subject(fresh, test_support::TEST_MASTER_PIN,
                                                test_support::TEST_KDF_SALT,
                                                test_support::installer_registry());
        for (const char* name : {"sqlite3.exe", "sqlite3_analyzer.exe", "sqldiff.exe",
                                 "kelmapi.exe", "PDFtoPrinter.exe"}) {
            write_file(fresh.root("payload/") + name, std::string("stand-in ") + name);
        }
        const std::string data = subject.temp_files_folder + "/database.db";
        const std::string old = subject.old_files_folder + "/database.db";
        // Created so set_down can write into it. It is removed again below when nothing was placed
        // there, so those cases start without a data folder.
        fs::create_directories(subject.temp_files_folder);
        test.set_down(data, old);
        if (!fs::exists(data)) {
            fs::remove_all(subject.temp_files_folder);
        }

        // The result is not checked here; the effects show the run went past the check.
        subject.run_installation();

        // Both processes are stopped right after the banner, which shows the check let the run go
        // on to the process stage.
        const std::string killing = "Killing process " + std::string(sql_data::PROCESS_NAME) +
                                    ".exe (PID: 51) ... Done!\n"
                                    "Killing process kelmapi.exe (PID: 52) ... Done!\n";
        EXPECT_TRUE(fresh.console.starts_with(banner() + killing)) << fresh.console;
        EXPECT_EQ(fresh.listings, 2);
        EXPECT_EQ(fresh.launches.size(), 1u) << "the setup program ran";
        EXPECT_NE(fresh.console.find("Installing Database ...\n"), std::string::npos);
        // No refusal text may appear anywhere in the console or notice titles.
        EXPECT_EQ(fresh.console.find("nothing was changed"), std::string::npos);
        for (const auto& notice : fresh.notices) {
            EXPECT_EQ(notice.title.find("Database Is Newer"), std::string::npos);
            EXPECT_EQ(notice.title.find("Revision Cannot Be Told"), std::string::npos);
        }
        const std::string log_file = subject.temp_files_folder + "/logs/" + LOG_NAME;
        const auto facts = database_facts(log_file);
        ASSERT_FALSE(facts.empty());
        // The first database fact is the revision check's, whatever the later stages log after it.
        EXPECT_EQ(facts.front(), test.fact(data, old));
    }
}

}  // namespace
