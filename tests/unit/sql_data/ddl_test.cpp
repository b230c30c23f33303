// The eight tables as created on an empty file: exact DDL text, and the schema SQLite reads
// back from it, compared with the product schema written out here column by column.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "all_models.h"
#include "database_probe.h"
#include "sql_data/models/core_software.h"
#include "sql_data/models/operator_settings.h"
#include "sql_data/models/tests_energy.h"
#include "sql_data/models/users.h"
#include "sql_data/orm/ddl.h"
#include "sql_data/orm/registry.h"
#include "temp_folder.h"

namespace {

using sql_data_test::query;
using sql_data_test::Row;

// Columns are indented with a tab and separated by ", \n", with a space before the newline. The
// default is wrapped in parentheses, and the primary-key and foreign-key clauses follow the
// columns.
TEST(Ddl, TextHasTheFormTheMainApplicationWrites) {
    using sql_data::orm::create_index_sql;
    using sql_data::orm::create_table_sql;

    EXPECT_EQ(create_table_sql(sql_data::TestEnergy::table().declaration()),
              "CREATE TABLE tests_energy (\n"
              "\ttest_id INTEGER NOT NULL, \n"
              "\tbasal_metabolic_rate FLOAT, \n"
              "\tvery_light_activity FLOAT, \n"
              "\tlight_activity FLOAT, \n"
              "\tmoderate_activity FLOAT, \n"
              "\theavy_activity FLOAT, \n"
              "\tvery_heavy_activity FLOAT, \n"
              "\tcreation_date DATETIME DEFAULT (CURRENT_TIMESTAMP), \n"
              "\tPRIMARY KEY (test_id), \n"
              "\tFOREIGN KEY(test_id) REFERENCES tests_primary (test_id) ON DELETE CASCADE\n"
              ")");
    // The primary key is reset_pin, the second column, not pin.
    EXPECT_EQ(create_table_sql(sql_data::CoreSoftwareModel::table().declaration()),
              "CREATE TABLE core_software (\n"
              "\tpin VARCHAR(4) NOT NULL, \n"
              "\treset_pin VARCHAR(4) NOT NULL, \n"
              "\tPRIMARY KEY (reset_pin)\n"
              ")");
    // Primary key and UNIQUE constraint on the same column, in that order.
    const auto settings = create_table_sql(sql_data::OperatorSettings::table().declaration());
    // Only the tail is checked: the UNIQUE clause must follow the PRIMARY KEY clause and close the
    // table.
    EXPECT_NE(settings.find("\tsession_expiration INTEGER, \n"
                            "\tPRIMARY KEY (id), \n"
                            "\tUNIQUE (id)\n"
                            ")"),
              std::string::npos)
        << settings;
    // One statement per indexed column, named ix_<table>_<column>, with UNIQUE only on the
    // username index.
    EXPECT_EQ(create_index_sql(sql_data::User::table().declaration()),
              (std::vector<std::string>{
                  "CREATE INDEX ix_users_id ON users (id)",
                  "CREATE UNIQUE INDEX ix_users_username ON users (username)",
              }));
}

// PRAGMA table_info: name, type, notnull, dflt_value, pk.
struct TableExpectation {
    // One row per column in declaration order, which is the cid order the test reads back.
    std::vector<Row> columns;
    std::vector<Row> indexes;       // PRAGMA index_list: name, unique, origin
    std::vector<Row> foreign_keys;  // PRAGMA foreign_key_list: from, table, to, on_delete
};

// The defaults describe a nullable, non-key column without a default. "NULL" matches the ifnull in
// the test's query, and pk is the column's position in the primary key, or 0 if it is not part of
// one.
Row column(std::string name, std::string type, bool not_null = false,
           std::string default_value = "NULL", int pk = 0) {
    return {std::move(name), std::move(type), not_null ? "1" : "0", std::move(default_value),
            std::to_string(pk)};
}
Row nullable(std::string name, std::string type) {
    return column(std::move(name), std::move(type));
}
// SQLite reports the bare expression, without the parentheses the DDL puts around it.
Row timestamp(std::string name) {
    return column(std::move(name), "DATETIME", false, "CURRENT_TIMESTAMP");
}
// A single-column primary key, with NOT NULL because the DDL writes it on key columns.
Row key(std::string name, std::string type) {
    return column(std::move(name), std::move(type), true, "NULL", 1);
}
Row floats(std::string name) {
    return nullable(std::move(name), "FLOAT");
}

// Built once, on the first call. As a std::map it is ordered by table name, so the check visits
// the tables alphabetically.
const std::map<std::string, TableExpectation>& product_schema() {
    // Index origins are "c" for CREATE INDEX, "pk" for a primary key's automatic index and "u" for
    // a UNIQUE constraint. An INTEGER primary key is the rowid and gets no automatic index, so
    // users, operator_settings and the tests tables have no "pk" entry. The member_id reference
    // declares no ON DELETE and reads back as NO ACTION.
    static const std::map<std::string, TableExpectation> schema{
        {"members",
         {{key("id", "VARCHAR(10)"), nullable("first_name", "VARCHAR(50)"),
           nullable("last_name", "VARCHAR(50)"), timestamp("creation_date"),
           nullable("update_date", "DATETIME")},
          {{"ix_members_id", "0", "c"}, {"sqlite_autoindex_members_1", "1", "pk"}},
          {}}},
        {"tests_primary",
         {{key("test_id", "INTEGER"),
           floats("body_fat"),
           floats("bio_impedance"),
           floats("visceral_fat"),
           floats("lean_mass"),
           floats("muscle_mass"),
           floats("body_water"),
           floats("bmi"),
           floats("weight"),
           nullable("height", "VARCHAR(10)"),
           nullable("age", "INTEGER"),
           timestamp("creation_date"),
           nullable("member_id", "VARCHAR"),
           nullable("from_field", "VARCHAR(60)"),
           nullable("by_field", "VARCHAR(60)"),
           floats("aiw"),
           nullable("gender", "VARCHAR(1)"),
           floats("lean_mass_percent"),
           floats("body_water_percent"),
           floats("body_fat_percent"),
           floats("body_fat_kg"),
           floats("lean_mass_kg"),
           floats("body_water_kg")},
          {{"ix_tests_primary_test_id", "0", "c"}},
          {{"member_id", "members", "id", "NO ACTION"}}}},
        {"tests_energy",
         {{key("test_id", "INTEGER"), floats("basal_metabolic_rate"), floats("very_light_activity"),
           floats("light_activity"), floats("moderate_activity"), floats("heavy_activity"),
           floats("very_heavy_activity"), timestamp("creation_date")},
          {},
          {{"test_id", "tests_primary", "test_id", "CASCADE"}}}},
        {"tests_segmental",
         {{key("test_id", "INTEGER"), floats("right_arm"), floats("left_arm"), floats("right_leg"),
           floats("left_leg"), floats("torso"), floats("right_arm_percent"),
           floats("left_arm_percent"), floats("right_leg_percent"), floats("left_leg_percent"),
           floats("torso_percent"), timestamp("creation_date")},
          {},
          {{"test_id", "tests_primary", "test_id", "CASCADE"}}}},
        {"core_software",
         {{column("pin", "VARCHAR(4)", true), key("reset_pin", "VARCHAR(4)")},
          {{"sqlite_autoindex_core_software_1", "1", "pk"}},
          {}}},
        {"encrypted_database",
         {{key("encrypted", "BOOLEAN")},
          {{"sqlite_autoindex_encrypted_database_1", "1", "pk"}},
          {}}},
        {"users",
         {{key("id", "INTEGER"), column("name", "VARCHAR(100)", true),
           column("last_name", "VARCHAR(100)", true), column("username", "VARCHAR(50)", true),
           nullable("password", "VARCHAR(255)"), column("is_admin", "BOOLEAN", true),
           column("have_clean_password", "BOOLEAN", true), timestamp("created_at"),
           timestamp("updated_at")},
          {{"ix_users_id", "0", "c"}, {"ix_users_username", "1", "c"}},
          {}}},
        {"operator_settings",
         {{key("id", "INTEGER"), nullable("measure", "VARCHAR(50)"),
           nullable("business", "VARCHAR(50)"), nullable("collation", "VARCHAR(50)"),
           nullable("company_name", "VARCHAR(60)"), nullable("selected_printer", "VARCHAR(50)"),
           nullable("com", "VARCHAR(15)"), nullable("includes", "VARCHAR"),
           nullable("test2", "BOOLEAN"), nullable("test3", "BOOLEAN"), nullable("test4", "BOOLEAN"),
           nullable("test5", "BOOLEAN"), nullable("test7", "BOOLEAN"), nullable("test8", "BOOLEAN"),
           nullable("session_expiration", "INTEGER")},
          {{"sqlite_autoindex_operator_settings_1", "1", "u"}},
          {}}},
    };
    return schema;
}

// All eight declarations go into one registry, and create_missing_tables builds them all on a
// fresh file.
TEST(Ddl, EightTablesReadBackAsTheProductSchema) {
    test_support::TempFolder folder;
    const std::string path = folder / "schema.db";
    sql_data::orm::Engine engine(path);
    sql_data::orm::Registry registry;
    for (const auto& table : test_support::all_model_declarations()) {
        registry.add(table);
    }
    registry.create_missing_tables(engine);

    // Exactly eight tables must exist, with nothing extra such as a leftover or internal table.
    EXPECT_EQ(query(path, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
              (std::vector<Row>{{"core_software"},
                                {"encrypted_database"},
                                {"members"},
                                {"operator_settings"},
                                {"tests_energy"},
                                {"tests_primary"},
                                {"tests_segmental"},
                                {"users"}}));
    for (const auto& [table, expected] : product_schema()) {
        SCOPED_TRACE(table);
        // ORDER BY cid gives declaration order. notnull, unique, from, table and to are quoted
        // because they are SQL keywords.
        EXPECT_EQ(query(path,
                        "SELECT name, type, \"notnull\", ifnull(dflt_value, 'NULL'), pk "
                        "FROM pragma_table_info('" +
                            table + "') ORDER BY cid"),
                  expected.columns);
        EXPECT_EQ(query(path, "SELECT name, \"unique\", origin FROM pragma_index_list('" + table +
                                  "') ORDER BY name"),
                  expected.indexes);
        // No ORDER BY is needed, since each table has at most one foreign key in the expectations.
        EXPECT_EQ(query(path,
                        "SELECT \"from\", \"table\", \"to\", on_delete "
                        "FROM pragma_foreign_key_list('" +
                            table + "')"),
                  expected.foreign_keys);
    }
}

// The table text stored in sqlite_master must equal create_table_sql exactly, character for
// character.
TEST(Ddl, SqliteKeepsTheGeneratedTextVerbatim) {
    test_support::TempFolder folder;
    const std::string path = folder / "schema.db";
    sql_data::orm::Engine engine(path);
    sql_data::orm::Registry registry;
    for (const auto& table : test_support::all_model_declarations()) {
        registry.add(table);
    }
    registry.create_missing_tables(engine);

    for (const auto& table : test_support::all_model_declarations()) {
        EXPECT_EQ(sql_data_test::scalar(path,
                                        "SELECT sql FROM sqlite_master WHERE type = "
                                        "'table' AND name = '" +
                                            table.name + "'"),
                  sql_data::orm::create_table_sql(table));
        // Each generated index statement must match exactly one stored index entry.
        for (const auto& index : sql_data::orm::create_index_sql(table)) {
            EXPECT_EQ(sql_data_test::scalar(path,
                                            "SELECT count(*) FROM sqlite_master WHERE "
                                            "type = 'index' AND sql = '" +
                                                index + "'"),
                      "1")
                << index;
        }
    }
}

}  // namespace
