// A fresh database file holding all eight tables, its engine and a session factory.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "all_models.h"
#include "database_probe.h"
#include "sql_data/orm/registry.h"
#include "sql_data/orm/session.h"
#include "temp_folder.h"

namespace sql_data_test {

class SchemaFixture : public ::testing::Test {
  protected:
    SchemaFixture() {
        sql_data::orm::Registry registry;
        for (const auto& table : test_support::all_model_declarations()) {
            registry.add(table);
        }
        registry.create_missing_tables(engine);
    }

    // What the file holds, as another connection sees it.
    std::string stored(const std::string& sql) { return scalar(path, sql); }

    test_support::TempFolder folder;
    std::string path = folder / "database.db";
    sql_data::orm::Engine engine{path};
    sql_data::orm::SessionFactory sessions{engine};
};

}  // namespace sql_data_test
