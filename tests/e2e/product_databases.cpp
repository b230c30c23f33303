// Product databases for the end-to-end tests; see product_databases.h.
#include "product_databases.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <map>
#include <stdexcept>

#include "database_reading.h"
#include "migrations/command.h"
#include "migrations/config.h"
#include "migrations/script_directory.h"
#include "sandbox.h"

namespace test_support {
namespace {

// Every database built here comes from this checkout's migrations and installer, read from the
// source folder.
const std::string SOURCE_DIR = INSTALLER_SOURCE_DIR;
// Row counts for populate: 2000 members, and 20000 rows each of tests and operator settings.
constexpr int MEMBERS = 2000;
constexpr int TESTS = 20000;
constexpr int OPERATOR_SETTINGS = 20000;

// The shipped migrations, applied by the same tool the installer uses.
void migrate(SQLite::Database& db, const std::string& revision) {
    // The upgrade runs on the connection passed in, since the configuration's engine points at db,
    // not at a file of its own.
    migrations::Config config(SOURCE_DIR + "/alembic.ini");
    config.set_main_option("script_location", SOURCE_DIR + "/alembic");
    config.attributes.engine = &db;
    migrations::upgrade(config, revision);
}

// Fills the three tables inside one transaction, so every row is committed together at the end;
// each prepared statement is reset after each row so that it can be run again with new bindings.
void populate(SQLite::Database& db) {
    SQLite::Transaction transaction(db);
    SQLite::Statement member(db,
                             "INSERT INTO members (id, first_name, last_name) VALUES (?, ?, ?)");
    for (int i = 0; i < MEMBERS; ++i) {
        member.bind(1, "M" + std::to_string(i));
        member.bind(2, "First" + std::to_string(i));
        member.bind(3, "Last" + std::to_string(i));
        member.exec();
        member.reset();
    }
    SQLite::Statement test(db,
                           "INSERT INTO tests_primary (test_id, body_fat, bio_impedance, "
                           "visceral_fat, lean_mass, muscle_mass, body_water, bmi, weight, height, "
                           "age, member_id, from_field, by_field) "
                           "VALUES (?, 21.5, 512.0, 8.0, 55.2, 50.1, 40.3, 23.4, ? / 100.0, "
                           "'175.5', 41, ?, 'clinic', 'operator')");
    for (int id = 1; id <= TESTS; ++id) {
        test.bind(1, id);
        // The weight is this over 100: test 1 gets 60.01, and test 4000 wraps back to 60.00, so
        // weights stay between 60.00 and 99.99.
        test.bind(2, 6000 + id % 4000);
        // Tests cycle through the members: test 2000 goes to M0, so each member has ten tests.
        test.bind(3, "M" + std::to_string(id % MEMBERS));
        test.exec();
        test.reset();
    }
    SQLite::Statement settings(db,
                               "INSERT INTO operator_settings (id, measure, business, collation, "
                               "company_name, selected_printer, com, includes, test2, test3, "
                               "test4, test5) VALUES (?, 'metric', 'clinic', 'NOCASE', ?, "
                               "'Printer', 'COM3', 'all', 1, 0, 1, 0)");
    for (int id = 1; id <= OPERATOR_SETTINGS; ++id) {
        settings.bind(1, id);
        settings.bind(2, "Company " + std::to_string(id));
        settings.exec();
        settings.reset();
    }
    transaction.commit();
}

}  // namespace

const std::string& product_database() {
    // Built on the first call only: a donor sandbox runs the whole installer, and its data
    // folder's database is taken byte for byte. If the lambda throws, the static stays
    // uninitialised and the next call tries again.
    static const std::string bytes = [] {
        const Sandbox donor;
        const auto result = donor.run(INSTALLER_PROGRAM, SOURCE_DIR);
        if (result.exit_status != 0) {
            throw std::runtime_error("the donor run failed: " + result.out + result.err);
        }
        return read_file(donor.app_data() + "/Kelmtemp/database.db");
    }();
    return bytes;
}

const std::string& used_product_database() {
    static const std::string bytes = [] {
        // The product database plus one member row. The inner block closes the connection before
        // the file is read back, so the insert is in the bytes returned.
        const TempFolder scratch;
        const std::string file = scratch / "database.db";
        write_file(file, product_database());
        {
            SQLite::Database db(file, SQLite::OPEN_READWRITE);
            db.exec(
                "INSERT INTO members (id, first_name, last_name) VALUES ('m000001', 'Ana', "
                "'Lopez')");
        }
        return read_file(file);
    }();
    return bytes;
}

const std::string& older_product_database() {
    static const std::string bytes = [] {
        const TempFolder scratch;
        const std::string file = scratch / "database.db";
        {
            // Created empty, migrated only up to OLDER_REVISION, then filled with populate's rows.
            SQLite::Database db(file, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            migrate(db, OLDER_REVISION);
            populate(db);
        }
        return read_file(file);
    }();
    return bytes;
}

const std::vector<std::string>& revisions_from_older_to_head() {
    static const std::vector<std::string> revisions = [] {
        const migrations::ScriptDirectory scripts(SOURCE_DIR + "/alembic");
        // The list begins with OLDER_REVISION itself, followed by each upgrade script's revision
        // in order up to head.
        std::vector<std::string> path{OLDER_REVISION};
        for (const migrations::Script* script : scripts.upgrade_path(OLDER_REVISION, "head")) {
            path.push_back(script->revision);
        }
        return path;
    }();
    return revisions;
}

const std::string& schema_at(const std::string& revision) {
    // A schema is built once per revision and kept. The reference returned stays valid because
    // inserting into a std::map leaves existing elements in place.
    static std::map<std::string, std::string> schemas;
    if (!schemas.contains(revision)) {
        const TempFolder scratch;
        const std::string file = scratch / "database.db";
        {
            SQLite::Database db(file, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            migrate(db, revision);
        }
        // The schema is read from the file alone, with no journal or log taken along.
        schemas[revision] = read_database(file, Companions::left_behind).schema;
    }
    return schemas.at(revision);
}

}  // namespace test_support
