// The two ways a product database comes to exist must give the same schema: the shipped
// revisions upgraded to head, and the object layer creating the declared tables. The main
// application reads both kinds of file through the same declarations.
#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>

#include <map>

#include "all_models.h"
#include "migrations/command.h"
#include "migrations/config.h"
#include "sql_data/orm/ddl.h"
#include "temp_folder.h"

namespace {

// name -> stored SQL of every table and index, the version table left out.
std::map<std::string, std::string> schema_of(SQLite::Database& db) {
    SQLite::Statement query(db,
                            "SELECT name, sql FROM sqlite_master WHERE name != 'alembic_version' "
                            "AND sql IS NOT NULL");
    std::map<std::string, std::string> schema;
    while (query.executeStep()) {
        schema[query.getColumn(0).getString()] = query.getColumn(1).getString();
    }
    return schema;
}

TEST(SchemaAgreement, UpgradingToHeadGivesExactlyTheDeclaredTablesAndIndexes) {
    test_support::TempFolder folder;
    SQLite::Database migrated(folder / "migrated.db", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    migrations::Config config(std::string(INSTALLER_SOURCE_DIR) + "/alembic.ini");
    config.set_main_option("script_location", std::string(INSTALLER_SOURCE_DIR) + "/alembic");
    config.attributes.engine = &migrated;
    migrations::upgrade(config, "head");

    std::map<std::string, std::string> declared;
    for (const auto& table : test_support::all_model_declarations()) {
        declared[table.name] = sql_data::orm::create_table_sql(table);
        for (const auto& index_sql : sql_data::orm::create_index_sql(table)) {
            const auto name_start = index_sql.find("ix_");
            declared[index_sql.substr(name_start, index_sql.find(' ', name_start) - name_start)] =
                index_sql;
        }
    }
    EXPECT_EQ(declared.size(), 12u) << "eight tables and four indexes";
    EXPECT_EQ(schema_of(migrated), declared);
}

}  // namespace
