// The revisions shipped in alembic/versions: their names, the schema the head produces on an
// empty database, and rows kept through every table rebuild.
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "migrations/command.h"
#include "migrations/script_directory.h"
#include "migrations/version_table.h"
#include "script_fixtures.h"

namespace {

// The scripts folder beside the installer's ini, given as an absolute path so it can override the
// ini's own script_location.
const std::filesystem::path SCRIPT_LOCATION =
    std::filesystem::path(INSTALLER_SOURCE_DIR) / "alembic";
// Expected both as the folder's single head and as the row left in alembic_version after a full
// upgrade.
constexpr const char* HEAD = "d55862d2983b";

// The application schema, as the tables are declared.
struct Column {
    std::string name;
    std::string type;
    bool not_null = false;
    // Appends DEFAULT (CURRENT_TIMESTAMP) in canonical_ddl, and makes the expected dflt_value
    // "CURRENT_TIMESTAMP" instead of an empty string.
    bool timestamp_default = false;
};
// column lives in this table; table and to are the referenced table and column. cascade adds ON
// DELETE CASCADE and makes the expected on_delete "CASCADE" instead of "NO ACTION".
struct ForeignKey {
    std::string column, table, to;
    bool cascade = false;
};
// Gives an index named ix_<table>_<column> on one column.
struct Index {
    std::string column;
    bool unique = false;
};
struct Table {
    std::string name;
    std::vector<Column> columns;
    // A single column name; both the PRIMARY KEY clause and the expected pk flag use it.
    std::string primary_key;
    std::string unique;  // a UNIQUE table constraint, when there is one
    std::vector<ForeignKey> foreign_keys;
    std::vector<Index> indexes;
};

// Builds nullable FLOAT columns, kept in the order the names are given.
std::vector<Column> floats(std::initializer_list<const char*> names) {
    std::vector<Column> columns;
    for (const char* name : names) {
        columns.push_back({name, "FLOAT"});
    }
    return columns;
}

// Joins column runs in order, so column order in a table follows the order of its parts.
std::vector<Column> concat(std::vector<std::vector<Column>> parts) {
    std::vector<Column> all;
    for (auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// The nullable, timestamp-defaulted column shared by the members and measurement tables.
const Column CREATION_DATE{"creation_date", "DATETIME", false, true};

const std::vector<Table>& application_schema() {
    static const std::vector<Table> tables = {
        {"members",
         {{"id", "VARCHAR(10)", true},
          {"first_name", "VARCHAR(50)"},
          {"last_name", "VARCHAR(50)"},
          CREATION_DATE,
          {"update_date", "DATETIME"}},
         "id",
         "",
         {},
         {{"id"}}},
        {"tests_primary",
         concat({{{"test_id", "INTEGER", true}},
                 floats({"body_fat", "bio_impedance", "visceral_fat", "lean_mass", "muscle_mass",
                         "body_water", "bmi", "weight"}),
                 {{"height", "VARCHAR(10)"},
                  {"age", "INTEGER"},
                  CREATION_DATE,
                  {"member_id", "VARCHAR"},
                  {"from_field", "VARCHAR(60)"},
                  {"by_field", "VARCHAR(60)"},
                  {"aiw", "FLOAT"},
                  {"gender", "VARCHAR(1)"}},
                 floats({"lean_mass_percent", "body_water_percent", "body_fat_percent",
                         "body_fat_kg", "lean_mass_kg", "body_water_kg"})}),
         "test_id",
         "",
         {{"member_id", "members", "id"}},
         {{"test_id"}}},
        {"tests_energy",
         concat({{{"test_id", "INTEGER", true}},
                 floats({"basal_metabolic_rate", "very_light_activity", "light_activity",
                         "moderate_activity", "heavy_activity", "very_heavy_activity"}),
                 {CREATION_DATE}}),
         "test_id",
         "",
         {{"test_id", "tests_primary", "test_id", true}},
         {}},
        {"tests_segmental",
         concat({{{"test_id", "INTEGER", true}},
                 floats({"right_arm", "left_arm", "right_leg", "left_leg", "torso",
                         "right_arm_percent", "left_arm_percent", "right_leg_percent",
                         "left_leg_percent", "torso_percent"}),
                 {CREATION_DATE}}),
         "test_id",
         "",
         {{"test_id", "tests_primary", "test_id", true}},
         {}},
        {"core_software",
         {{"pin", "VARCHAR(4)", true}, {"reset_pin", "VARCHAR(4)", true}},
         "reset_pin",
         "",
         {},
         {}},
        {"encrypted_database", {{"encrypted", "BOOLEAN", true}}, "encrypted", "", {}, {}},
        {"users",
         {{"id", "INTEGER", true},
          {"name", "VARCHAR(100)", true},
          {"last_name", "VARCHAR(100)", true},
          {"username", "VARCHAR(50)", true},
          {"password", "VARCHAR(255)"},
          {"is_admin", "BOOLEAN", true},
          {"have_clean_password", "BOOLEAN", true},
          {"created_at", "DATETIME", false, true},
          {"updated_at", "DATETIME", false, true}},
         "id",
         "",
         {},
         {{"id"}, {"username", true}}},
        {"operator_settings",
         {{"id", "INTEGER", true},
          {"measure", "VARCHAR(50)"},
          {"business", "VARCHAR(50)"},
          {"collation", "VARCHAR(50)"},
          {"company_name", "VARCHAR(60)"},
          {"selected_printer", "VARCHAR(50)"},
          {"com", "VARCHAR(15)"},
          {"includes", "VARCHAR"},
          {"test2", "BOOLEAN"},
          {"test3", "BOOLEAN"},
          {"test4", "BOOLEAN"},
          {"test5", "BOOLEAN"},
          {"test7", "BOOLEAN"},
          {"test8", "BOOLEAN"},
          {"session_expiration", "INTEGER"}},
         "id",
         "id",
         {},
         {}},
    };
    return tables;
}

// The table's definition in the shared canonical text.
std::string canonical_ddl(const Table& table) {
    // Items are columns, then the primary key, the unique constraint and the foreign keys. The
    // result must match sqlite_master's text byte for byte, for example encrypted_database gives
    // "CREATE TABLE encrypted_database (\n\tencrypted BOOLEAN NOT NULL, \n\tPRIMARY KEY
    // (encrypted)\n)".
    std::vector<std::string> items;
    for (const auto& column : table.columns) {
        items.push_back(column.name + " " + column.type + (column.not_null ? " NOT NULL" : "") +
                        (column.timestamp_default ? " DEFAULT (CURRENT_TIMESTAMP)" : ""));
    }
    items.push_back("PRIMARY KEY (" + table.primary_key + ")");
    if (!table.unique.empty()) {
        items.push_back("UNIQUE (" + table.unique + ")");
    }
    for (const auto& key : table.foreign_keys) {
        items.push_back("FOREIGN KEY(" + key.column + ") REFERENCES " + key.table + " (" + key.to +
                        ")" + (key.cascade ? " ON DELETE CASCADE" : ""));
    }
    std::string ddl = "CREATE TABLE " + table.name + " (\n\t";
    for (std::size_t i = 0; i < items.size(); ++i) {
        ddl += (i == 0 ? "" : ", \n\t") + items[i];
    }
    return ddl + "\n)";
}

// For users/username with unique set, this gives "CREATE UNIQUE INDEX ix_users_username ON users
// (username)".
std::string canonical_index_ddl(const Table& table, const Index& index) {
    return std::string("CREATE ") + (index.unique ? "UNIQUE " : "") + "INDEX ix_" + table.name +
           "_" + index.column + " ON " + table.name + " (" + index.column + ")";
}

using ColumnInfo = std::tuple<std::string, std::string, bool, std::string, bool>;
using IndexInfo =
    std::tuple<std::string, std::string, bool, std::string>;  // origin, name, unique, column
using ForeignKeyInfo = std::tuple<std::string, std::string, std::string, std::string>;

// One tuple per column, in the table's column order, with notnull and pk turned into booleans. The
// expectations use an empty string for a column without a default.
std::vector<ColumnInfo> table_info(SQLite::Database& db, const std::string& table) {
    SQLite::Statement query(
        db, "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?)");
    query.bind(1, table);
    std::vector<ColumnInfo> rows;
    while (query.executeStep()) {
        rows.emplace_back(query.getColumn(0).getString(), query.getColumn(1).getString(),
                          query.getColumn(2).getInt() != 0, query.getColumn(3).getString(),
                          query.getColumn(4).getInt() != 0);
    }
    return rows;
}

// Joining each index with its columns yields one row per indexed column. The set makes the order
// of rows irrelevant.
std::set<IndexInfo> index_list(SQLite::Database& db, const std::string& table) {
    SQLite::Statement query(
        db,
        "SELECT l.origin, l.name, l.\"unique\", i.name FROM pragma_index_list(?) "
        "AS l, pragma_index_info(l.name) AS i");
    query.bind(1, table);
    std::set<IndexInfo> rows;
    while (query.executeStep()) {
        // Origin "c" marks an index made by CREATE INDEX; "pk" and "u" come from constraints.
        // Their names are blanked so the expected rows can leave the name empty.
        const std::string origin = query.getColumn(0).getString();
        // SQLite names the indexes behind PRIMARY KEY and UNIQUE constraints itself.
        rows.emplace(origin, origin == "c" ? query.getColumn(1).getString() : "",
                     query.getColumn(2).getInt() != 0, query.getColumn(3).getString());
    }
    return rows;
}

// SQLite reports "NO ACTION" for on_delete when a key has no ON DELETE clause.
std::set<ForeignKeyInfo> foreign_key_list(SQLite::Database& db, const std::string& table) {
    SQLite::Statement query(
        db, "SELECT \"from\", \"table\", \"to\", on_delete FROM pragma_foreign_key_list(?)");
    query.bind(1, table);
    std::set<ForeignKeyInfo> rows;
    while (query.executeStep()) {
        rows.emplace(query.getColumn(0).getString(), query.getColumn(1).getString(),
                     query.getColumn(2).getString(), query.getColumn(3).getString());
    }
    return rows;
}

// "<missing>" makes an absent object fail the comparison with readable text instead of throwing.
std::string schema_sql(SQLite::Database& db, const std::string& name) {
    SQLite::Statement query(db, "SELECT sql FROM sqlite_master WHERE name = ?");
    query.bind(1, name);
    return query.executeStep() ? query.getColumn(0).getString() : "<missing>";
}

// A database in a temporary folder with a configuration on the shipped scripts.
class ShippedRevisions : public ::testing::Test {
  protected:
    // Members are initialized in declaration order: folder_, then config_, then db_. The folder
    // therefore exists before the database file is opened inside it, and db_ closes before the
    // folder goes away.
    ShippedRevisions()
        : config_(std::filesystem::path(INSTALLER_SOURCE_DIR) / "alembic.ini"),
          db_(folder_ / "database.db", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE) {
        config_.set_main_option("script_location", SCRIPT_LOCATION.string());
        // upgrade runs its scripts on the database this points at.
        config_.attributes.engine = &db_;
    }

    // Splices the table name into the SQL, so it is only given fixed table names.
    int count(const std::string& table) {
        return db_.execAndGet("SELECT count(*) FROM " + table).getInt();
    }
    // Returns the first column of the first row as text.
    std::string text(const std::string& query) { return db_.execAndGet(query).getString(); }

    test_support::TempFolder folder_;
    migrations::Config config_;
    SQLite::Database db_;
};

TEST_F(ShippedRevisions, CarryTheThirteenNamedRevisionsInOneLine) {
    const std::set<std::string> expected = {
        "2096f3ce29b0_test_field_value_in_test_primary_table.sql",
        "6b8b8c476ca5_add_test_value_field_to_testprimary_.sql",
        "6dc0987e5a7c_create_migrations.sql",
        "6e6d2a48cc95_add_test_value_field_to_testprimary.sql",
        "93218077e91f_change_sensitive_columns_to_string.sql",
        "a59cef44fbc7_remove_test_value_field_from_.sql",
        "b10d35c1bd9b_add_all_models.sql",
        "b98dc2b8719e_create_users_talbe_and_default_admin.sql",
        "bb9a17f74453_remove_test_value_field_from_testprimary.sql",
        "bcb99dac9469_add_test7_and_test8_for_spanish_versions.sql",
        "d1d1111ff1f3_create_users_talbe_and_default_admin.sql",
        "d55862d2983b_add_session_expiration_in_operator_.sql",
        "d82b835f7b4c_add_all_models.sql",
    };
    // Planning from nothing to the head walks back from the head to a root. All thirteen files can
    // appear only when they lie on one chain, and the set comparison catches both extra and absent
    // scripts.
    const migrations::ScriptDirectory scripts(SCRIPT_LOCATION);
    std::set<std::string> planned;
    for (const auto* script : scripts.upgrade_path(std::nullopt, "head")) {
        planned.insert(script->path.filename().string());
    }
    EXPECT_EQ(planned, expected);
    EXPECT_EQ(scripts.get_current_head(), HEAD);
}

TEST_F(ShippedRevisions, UpgradeAnEmptyDatabaseToExactlyTheApplicationSchema) {
    // No target is given; the revision check at the end shows this reaches the head.
    migrations::upgrade(config_);

    // The version table is the one object expected besides the application tables and their
    // indexes.
    std::set<std::string> expected_objects = {"table alembic_version"};
    for (const auto& table : application_schema()) {
        SCOPED_TRACE(table.name);
        expected_objects.insert("table " + table.name);
        EXPECT_EQ(schema_sql(db_, table.name), canonical_ddl(table));

        std::vector<ColumnInfo> columns;
        for (const auto& column : table.columns) {
            // The expected pk flag is set only on the column named as the table's primary key.
            columns.emplace_back(column.name, column.type, column.not_null,
                                 column.timestamp_default ? "CURRENT_TIMESTAMP" : "",
                                 column.name == table.primary_key);
        }
        EXPECT_EQ(table_info(db_, table.name), columns);

        std::set<IndexInfo> indexes;
        for (const auto& index : table.indexes) {
            const auto name = "ix_" + table.name + "_" + index.column;
            indexes.emplace("c", name, index.unique, index.column);
            expected_objects.insert("index " + name);
            EXPECT_EQ(schema_sql(db_, name), canonical_index_ddl(table, index));
        }
        // An INTEGER first column used as the primary key becomes the rowid, so SQLite builds no
        // index for it. users.id therefore expects no "pk" row, while members.id (VARCHAR(10)) and
        // encrypted_database.encrypted (BOOLEAN) each expect one.
        const bool integer_key = table.columns.front().name == table.primary_key &&
                                 table.columns.front().type == "INTEGER";
        if (!integer_key) {
            indexes.emplace("pk", "", true, table.primary_key);
        }
        // operator_settings has an INTEGER id key plus UNIQUE (id), so it expects a "u" row but no
        // "pk" row.
        if (!table.unique.empty()) {
            indexes.emplace("u", "", true, table.unique);
        }
        EXPECT_EQ(index_list(db_, table.name), indexes);

        std::set<ForeignKeyInfo> keys;
        for (const auto& key : table.foreign_keys) {
            keys.emplace(key.column, key.table, key.to, key.cascade ? "CASCADE" : "NO ACTION");
        }
        EXPECT_EQ(foreign_key_list(db_, table.name), keys);
    }

    std::set<std::string> objects;
    // Every table or index left in the file, apart from SQLite's own autoindexes, must be an
    // expected one. Anything a revision leaves behind would show up here.
    SQLite::Statement query(db_,
                            "SELECT type || ' ' || name FROM sqlite_master "
                            "WHERE name NOT LIKE 'sqlite_autoindex_%'");
    while (query.executeStep()) {
        objects.insert(query.getColumn(0).getString());
    }
    EXPECT_EQ(objects, expected_objects);
    EXPECT_EQ(migrations::current_revision(db_), HEAD);
    // The version table must hold exactly one row.
    EXPECT_EQ(count("alembic_version"), 1);
}

// After the full upgrade, the admin must be the only user, with a NULL password, is_admin 1 and
// have_clean_password 0.
TEST_F(ShippedRevisions, CreateTheDefaultAdministratorWithoutAPassword) {
    migrations::upgrade(config_);
    SQLite::Statement admin(db_,
                            "SELECT password IS NULL, is_admin, have_clean_password FROM users "
                            "WHERE username = 'admin'");
    ASSERT_TRUE(admin.executeStep());
    EXPECT_EQ(admin.getColumn(0).getInt(), 1);
    EXPECT_EQ(admin.getColumn(1).getInt(), 1);
    EXPECT_EQ(admin.getColumn(2).getInt(), 0);
    EXPECT_EQ(count("users"), 1);
}

TEST_F(ShippedRevisions, KeepEveryRowThroughTheTableRebuilds) {
    // Measurements written by the first revision's schema.
    migrations::upgrade(config_, "6dc0987e5a7c");
    // Rows cover NULLs, missing optional columns and test 9, whose member_id 'gone' has no members
    // row. Every one of them must survive to the head.
    db_.exec(
        "INSERT INTO members (id, first_name, last_name, creation_date) "
        "VALUES ('M1', 'Ana', 'Ruiz', '2023-03-01 10:00:00'), ('M2', 'Ben', NULL, NULL);"
        "INSERT INTO tests_primary (test_id, body_fat, height, age, creation_date, member_id, "
        "from_field, by_field) VALUES "
        "(1, 21.5, 172.5, 40, '2023-03-01 10:05:00', 'M1', 'clinic', 'op'), "
        "(5, 18.25, 180, 35, '2023-03-02 11:00:00', 'M2', NULL, NULL), "
        "(9, NULL, NULL, NULL, NULL, 'gone', NULL, NULL);"
        "INSERT INTO tests_energy (test_id, basal_metabolic_rate, very_heavy_activity) "
        "VALUES (1, 1650.5, 3100), (5, 1800, NULL);"
        "INSERT INTO tests_segmental (test_id, right_arm, torso_percent) "
        "VALUES (1, 3.25, 48.5), (9, NULL, 50);");

    // The main application's tables, written at the revision that has them all.
    migrations::upgrade(config_, "b98dc2b8719e");
    // pin and reset_pin are inserted as numbers, and users omits have_clean_password. The final
    // checks expect text for both pins and 0 for have_clean_password.
    db_.exec(
        "INSERT INTO core_software (pin, reset_pin) VALUES (1234, 98765432);"
        "INSERT INTO users (name, last_name, username, password, is_admin, created_at, "
        "updated_at) VALUES ('Eva', 'Lund', 'eva', 'hash', 0, '2024-01-02 03:04:05', "
        "'2024-01-03 03:04:05');"
        "INSERT INTO operator_settings (id, measure, company_name, includes, test2, test5) "
        "VALUES (1, 'metric', 'Clinic', 'a,b', 1, 0);"
        "UPDATE tests_primary SET aiw = 1.5, gender = 'F', body_water_kg = 30.25 "
        "WHERE test_id = 1;");

    // Carries the rows from b98dc2b8719e through the remaining revisions to the head.
    migrations::upgrade(config_);
    ASSERT_EQ(migrations::current_revision(db_), HEAD);

    // coalesce shows NULL as '-', and group_concat joins the rows with ';' in key order, so one
    // string captures every value.
    EXPECT_EQ(text("SELECT group_concat(id || '|' || first_name || '|' || "
                   "coalesce(last_name, '-') || '|' || coalesce(creation_date, '-'), ';') "
                   "FROM (SELECT * FROM members ORDER BY id)"),
              "M1|Ana|Ruiz|2023-03-01 10:00:00;M2|Ben|-|-");
    // height must arrive as text, for example "180.0" for the inserted 180. Row 9's NULL height
    // must stay NULL, and its orphan member_id must be kept.
    EXPECT_EQ(text("SELECT group_concat(test_id || '|' || coalesce(body_fat, '-') || '|' || "
                   "coalesce(height, '-') || '|' || typeof(height) || '|' || "
                   "coalesce(age, '-') || '|' || coalesce(creation_date, '-') || '|' || "
                   "member_id || '|' || coalesce(from_field, '-') || '|' || "
                   "coalesce(aiw, '-') || '|' || coalesce(gender, '-') || '|' || "
                   "coalesce(body_water_kg, '-'), ';') "
                   "FROM (SELECT * FROM tests_primary ORDER BY test_id)"),
              "1|21.5|172.5|text|40|2023-03-01 10:05:00|M1|clinic|1.5|F|30.25;"
              "5|18.25|180.0|text|35|2023-03-02 11:00:00|M2|-|-|-|-;"
              "9|-|-|null|-|-|gone|-|-|-|-");
    // Whole numbers read back as 3100.0 and 1800.0, because FLOAT columns store them as reals.
    EXPECT_EQ(text("SELECT group_concat(test_id || '|' || basal_metabolic_rate || '|' || "
                   "coalesce(very_heavy_activity, '-'), ';') "
                   "FROM (SELECT * FROM tests_energy ORDER BY test_id)"),
              "1|1650.5|3100.0;5|1800.0|-");
    EXPECT_EQ(text("SELECT group_concat(test_id || '|' || coalesce(right_arm, '-') || '|' || "
                   "torso_percent, ';') FROM (SELECT * FROM tests_segmental ORDER BY test_id)"),
              "1|3.25|48.5;9|-|50.0");
    // Both pins must have become text, with their digits unchanged.
    EXPECT_EQ(text("SELECT pin || '|' || typeof(pin) || '|' || reset_pin || '|' || "
                   "typeof(reset_pin) FROM core_software"),
              "1234|text|98765432|text");
    // The admin's created_at is read back from the database because its value is set when the
    // migration runs. Eva's have_clean_password must be 0 although it was never written.
    EXPECT_EQ(text("SELECT group_concat(username || '|' || coalesce(password, '-') || '|' || "
                   "is_admin || '|' || have_clean_password || '|' || created_at, ';') "
                   "FROM (SELECT * FROM users ORDER BY id)"),
              "admin|-|1|0|" + text("SELECT created_at FROM users WHERE username = 'admin'") +
                  ";eva|hash|0|0|2024-01-02 03:04:05");
    // test7 and session_expiration were never written, so they must read NULL on the existing row
    // at the head.
    EXPECT_EQ(text("SELECT id || '|' || measure || '|' || company_name || '|' || includes || "
                   "'|' || test2 || '|' || test5 || '|' || coalesce(test7, '-') || '|' || "
                   "coalesce(session_expiration, '-') FROM operator_settings"),
              "1|metric|Clinic|a,b|1|0|-|-");
}

}  // namespace
