// Start-up of the data layer on the default database under Program Files, through the POSIX
// platform with its folders pointed into a temporary folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

#include "database_probe.h"
#include "platform/errors.h"
#include "platform/posix/posix_platform.h"
#include "sql_data/config.h"
#include "sql_data/models/core_software.h"
#include "sql_data/orm/errors.h"
#include "sql_data/variants.h"
#include "temp_folder.h"

namespace {

using sql_data_test::query;
using sql_data_test::Row;

// Points an environment variable elsewhere for one test.
class ScopedEnvironment {
  public:
    // Keeps the current value, if there is one, before overwriting it, so the destructor can put
    // it back.
    ScopedEnvironment(std::string name, const std::string& value) : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str())) {
            old_ = old;
        }
        ::setenv(name_.c_str(), value.c_str(), 1);
    }
    // A variable that was unset before the test is unset again rather than left empty.
    ~ScopedEnvironment() {
        if (old_) {
            ::setenv(name_.c_str(), old_->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }

  private:
    std::string name_;
    std::optional<std::string> old_;
};

// Members are built in declaration order: the temporary folder first, then the three variables
// pointing into it, and only then the platform. They are torn down in reverse, so the variables
// are restored before the folder goes.
class DataLayerStart : public ::testing::Test {
  protected:
    test_support::TempFolder folder;
    // The expected database path under folder / "Program Files" relies on the platform taking the
    // Program Files folder from this variable.
    ScopedEnvironment program_files{"ProgramFiles", folder / "Program Files"};
    ScopedEnvironment app_data{"APPDATA", folder / "AppData"};
    ScopedEnvironment home{"HOME", folder / "home"};
    platform::PosixPlatform platform;
    // The full path the data layer is expected to open, in the application's own folder under
    // Program Files.
    std::string database = folder / ("Program Files/" + std::string(sql_data::APP_NAME_SIMPLE) +
                                     "/Kelmora/database.db");

    // Tables and indexes with their own SQL, by name.
    std::vector<Row> schema() {
        // Automatic indexes have no SQL, so the primary-key indexes are left out. Rows come
        // indexes first, then tables, each group by name.
        return query(database,
                     "SELECT type, name FROM sqlite_master WHERE sql IS NOT NULL "
                     "ORDER BY type, name");
    }
};

const std::vector<Row> MEASUREMENT_SCHEMA = {
    {"index", "ix_members_id"}, {"index", "ix_tests_primary_test_id"},
    {"table", "members"},       {"table", "tests_energy"},
    {"table", "tests_primary"}, {"table", "tests_segmental"},
};

// Registration keeps the order members, tests_primary, tests_energy, tests_segmental, unlike the
// alphabetical order of the schema rows.
TEST_F(DataLayerStart, FirstStartCreatesTheFourMeasurementTables) {
    sql_data::DataLayer data_layer(platform);

    EXPECT_EQ(data_layer.engine().path(), database);
    EXPECT_EQ(schema(), MEASUREMENT_SCHEMA);
    std::vector<std::string> registered;
    for (const auto& table : data_layer.base().tables()) {
        registered.push_back(table.name);
    }
    EXPECT_EQ(registered, (std::vector<std::string>{"members", "tests_primary", "tests_energy",
                                                    "tests_segmental"}));
}

// The bytes are compared while the second data layer is open and again after it is gone, so
// neither opening nor closing may write to the file.
TEST_F(DataLayerStart, LaterStartsChangeNothingInTheFile) {
    { sql_data::DataLayer first(platform); }
    const auto before = test_support::read_file(database);

    {
        sql_data::DataLayer second(platform);
        EXPECT_EQ(test_support::read_file(database), before);
    }
    EXPECT_EQ(test_support::read_file(database), before);
}

TEST_F(DataLayerStart, OnlyTheMissingTableIsCreated) {
    { sql_data::DataLayer first(platform); }
    // One table is dropped and one row added, so the second start can be checked both for
    // recreating only what is missing and for keeping existing data.
    sql_data_test::execute(database,
                           "DROP TABLE tests_segmental; INSERT INTO members (id) VALUES ('M1')");
    // Snapshot of every schema entry, automatic indexes included, taken while tests_segmental is
    // absent. The later query leaves that table out so that both compare the same entries.
    const auto others = query(database, "SELECT name, sql FROM sqlite_master ORDER BY name");

    sql_data::DataLayer second(platform);

    EXPECT_EQ(schema(), MEASUREMENT_SCHEMA);
    const auto now = query(database,
                           "SELECT name, sql FROM sqlite_master "
                           "WHERE name != 'tests_segmental' ORDER BY name");
    EXPECT_EQ(now, others);
    EXPECT_EQ(sql_data_test::scalar(database, "SELECT id FROM members"), "M1");
}

// Text of more than 2000 bytes sits at the database path. It must be refused with a DatabaseError
// naming the path, and left byte for byte as it was.
TEST_F(DataLayerStart, AnExistingFileThatIsNotADatabaseStopsItUntouched) {
    const std::string contents = "Kelmora settings, not a database\n" + std::string(2000, '#');
    test_support::write_file(database, contents);

    try {
        sql_data::DataLayer data_layer(platform);
        FAIL() << "expected a DatabaseError";
    } catch (const sql_data::orm::DatabaseError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "cannot open database '" + database + "': file is not a database");
    }
    EXPECT_EQ(test_support::read_file(database), contents);
}

TEST_F(DataLayerStart, AFolderThatCannotBeCreatedStopsIt) {
    // A regular file where the Program Files folder should be makes folder creation fail. The
    // OsError must name that path, and the file must survive unchanged.
    test_support::write_file(folder / "Program Files", "a file where a folder should be");

    try {
        sql_data::DataLayer data_layer(platform);
        FAIL() << "expected an OsError";
    } catch (const platform::OsError& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find(folder / "Program Files"), std::string::npos) << message;
    }
    EXPECT_EQ(test_support::read_file(folder / "Program Files"), "a file where a folder should be");
}

// The one test that brings up the process-wide data layer.
TEST_F(DataLayerStart, SharedObjectsAndLaterRegistration) {
    // Before initialize_data_layer the shared base is not available, and asking for it throws.
    EXPECT_THROW(sql_data::Base(), std::logic_error);

    sql_data::initialize_data_layer(platform);
    // A model added after initialization is appended at the end of the registered tables.
    sql_data::orm::register_model<sql_data::CoreSoftwareModel>(sql_data::Base());

    EXPECT_EQ(sql_data::Base().tables().back().name, "core_software");
    // The shared session works on the very engine object that engine() returns.
    EXPECT_EQ(&sql_data::SessionLocal().engine(), &sql_data::engine());
    EXPECT_EQ(sql_data::engine().path(), database);
    // Registered after the tables were made: not created in this run.
    EXPECT_FALSE(sql_data::orm::table_exists(sql_data::engine(), "core_software"));
    // Initialization is allowed once per process; a second call throws.
    EXPECT_THROW(sql_data::initialize_data_layer(platform), std::logic_error);
}

}  // namespace
