// The eight table declarations; see all_models.h.
#include "all_models.h"

#include "sql_data/models/core_software.h"
#include "sql_data/models/encrypted_database.h"
#include "sql_data/models/members.h"
#include "sql_data/models/operator_settings.h"
#include "sql_data/models/tests_energy.h"
#include "sql_data/models/tests_primary.h"
#include "sql_data/models/tests_segmental.h"
#include "sql_data/models/users.h"

namespace test_support {

// Returns one declaration per model, in the same order as the list in all_models.h; a new model
// needs a line here and in that list.
std::vector<sql_data::orm::TableDeclaration> all_model_declarations() {
    return {
        sql_data::Member::table().declaration(),
        sql_data::TestPrimary::table().declaration(),
        sql_data::TestEnergy::table().declaration(),
        sql_data::TestSegmental::table().declaration(),
        sql_data::CoreSoftwareModel::table().declaration(),
        sql_data::EncryptedDatabaseModel::table().declaration(),
        sql_data::User::table().declaration(),
        sql_data::OperatorSettings::table().declaration(),
    };
}

}  // namespace test_support
