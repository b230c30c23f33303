// Create-missing-tables: creation order, existing tables left alone, errors, registration rules
// and the table-existence test.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "database_probe.h"
#include "sql_data/models/core_software.h"
#include "sql_data/models/members.h"
#include "sql_data/models/tests_energy.h"
#include "sql_data/models/tests_primary.h"
#include "sql_data/models/tests_segmental.h"
#include "sql_data/orm/errors.h"
#include "sql_data/orm/registry.h"
#include "temp_folder.h"

namespace {

using sql_data_test::query;
using sql_data_test::Row;
using sql_data_test::scalar;
namespace orm = sql_data::orm;

// Each test uses its own file, an engine that is not yet open, and an empty registry.
class RegistryTest : public ::testing::Test {
  protected:
    test_support::TempFolder folder;
    std::string path = folder / "database.db";
    orm::Engine engine{path};
    orm::Registry registry;

    // Tables that hold references are registered before the tables they reference, so a correct
    // creation order has to come from the references and not from registration order.
    void register_measurements_backwards() {
        orm::register_model<sql_data::TestSegmental>(registry);
        orm::register_model<sql_data::TestEnergy>(registry);
        orm::register_model<sql_data::CoreSoftwareModel>(registry);
        orm::register_model<sql_data::TestPrimary>(registry);
        orm::register_model<sql_data::Member>(registry);
    }

    // Tables and indexes with their own SQL text, in the order they were created.
    std::vector<Row> created() {
        // Rows without SQL text, such as the automatic indexes behind primary keys and unique
        // constraints, are left out. Ordering by rowid follows creation order.
        return query(path, "SELECT name FROM sqlite_master WHERE sql IS NOT NULL ORDER BY rowid");
    }
};

TEST_F(RegistryTest, ReferencedTablesAreCreatedFirst) {
    register_measurements_backwards();
    registry.create_missing_tables(engine);

    const auto order = created();
    // Returns -1 for a name that was never created. The size check below ensures all seven objects
    // exist.
    const auto position = [&](const std::string& name) {
        for (std::size_t i = 0; i < order.size(); ++i) {
            if (order[i].front() == name) {
                return static_cast<int>(i);
            }
        }
        return -1;
    };
    ASSERT_EQ(order.size(), 7u);  // five tables, ix_members_id, ix_tests_primary_test_id
    EXPECT_LT(position("members"), position("tests_primary"));
    EXPECT_LT(position("tests_primary"), position("tests_energy"));
    EXPECT_LT(position("tests_primary"), position("tests_segmental"));
    // Each table's explicit index is created immediately after its table.
    EXPECT_EQ(position("ix_members_id"), position("members") + 1);
    EXPECT_EQ(position("ix_tests_primary_test_id"), position("tests_primary") + 1);
    EXPECT_NE(position("core_software"), -1);
}

TEST_F(RegistryTest, ExistingTablesAreLeftAsTheyAre) {
    // The existing table has different columns and no index. create_missing_tables must not alter
    // it, re-create it, index it or touch its row.
    const std::string old_members = "CREATE TABLE members (id TEXT PRIMARY KEY, nickname TEXT)";
    sql_data_test::execute(path, old_members + "; INSERT INTO members VALUES ('M1', 'Kim');");
    register_measurements_backwards();

    registry.create_missing_tables(engine);

    EXPECT_EQ(scalar(path, "SELECT sql FROM sqlite_master WHERE name = 'members'"), old_members);
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM sqlite_master WHERE name = 'ix_members_id'"), "0");
    EXPECT_EQ(query(path, "SELECT * FROM members"), (std::vector<Row>{{"M1", "Kim"}}));
    // Tables that are still missing are created even though members already exists.
    EXPECT_TRUE(orm::table_exists(engine, "tests_segmental"));
}

TEST_F(RegistryTest, AnErrorKeepsEarlierTablesAndLeavesNoHalfTable) {
    // An index of that name already exists elsewhere, so tests_primary's index cannot be made.
    sql_data_test::execute(
        path, "CREATE TABLE other (x); CREATE INDEX ix_tests_primary_test_id ON other (x)");
    // members is created first. tests_primary then fails on its index name, and the error must
    // name the table, the file and SQLite's reason.
    register_measurements_backwards();

    try {
        registry.create_missing_tables(engine);
        FAIL() << "expected a DatabaseError";
    } catch (const orm::DatabaseError& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find("tests_primary"), std::string::npos) << message;
        EXPECT_NE(message.find(path), std::string::npos) << message;
        EXPECT_NE(message.find("already exists"), std::string::npos) << message;
    }
    EXPECT_TRUE(orm::table_exists(engine, "members"));
    // tests_primary is absent as a whole, not left without its index, and tests_energy, which
    // references it, is not there either.
    EXPECT_FALSE(orm::table_exists(engine, "tests_primary"));
    EXPECT_FALSE(orm::table_exists(engine, "tests_energy"));
    // The failed step left no transaction open on the shared connection.
    EXPECT_NE(sqlite3_get_autocommit(engine.connection().getHandle()), 0);
}

TEST_F(RegistryTest, ATableIsRegisteredOnce) {
    orm::register_model<sql_data::Member>(registry);
    orm::register_model<sql_data::CoreSoftwareModel>(registry);
    // Registering the same model again is ignored. The count stays at two, and members keeps its
    // first position.
    orm::register_model<sql_data::Member>(registry);
    ASSERT_EQ(registry.tables().size(), 2u);
    EXPECT_EQ(registry.tables()[0].name, "members");
    EXPECT_EQ(registry.tables()[1].name, "core_software");

    auto other_members = sql_data::Member::table().declaration();
    // A declaration with the same name but one column fewer conflicts with the registered one. It
    // is refused with logic_error, and the stored declaration is unchanged.
    other_members.columns.pop_back();
    EXPECT_THROW(registry.add(other_members), std::logic_error);
    EXPECT_EQ(registry.tables()[0], sql_data::Member::table().declaration());
}

TEST_F(RegistryTest, TableExistsBindsTheName) {
    sql_data_test::execute(path,
                           "CREATE TABLE core_software (pin, reset_pin); "
                           "CREATE INDEX some_index ON core_software (pin)");
    // The cases cover an index, a string that would break out of a quoted literal, and the empty
    // string. Only real table names give true, which shows the name is bound and only tables
    // match.
    const struct {
        std::string name;
        bool exists;
    } cases[] = {
        {"core_software", true}, {"encrypted_database", false},
        {"some_index", false},  // an index is not a table
        {"x' OR '1'='1", false}, {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(orm::table_exists(engine, c.name), c.exists) << c.name;
    }
}

}  // namespace
