// The table declarations of all eight models, for tests that need the whole product schema
// (for instance to compare a migrated database against it).
#pragma once

#include <vector>

#include "sql_data/orm/declaration.h"

namespace test_support {

// members, tests_primary, tests_energy, tests_segmental, core_software, encrypted_database,
// users, operator_settings.
std::vector<sql_data::orm::TableDeclaration> all_model_declarations();

}  // namespace test_support
