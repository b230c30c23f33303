// The eight table declarations; see all_models.h.
#include "sql_data/models/all_models.h"

#include "sql_data/models/core_software.h"
#include "sql_data/models/encrypted_database.h"
#include "sql_data/models/members.h"
#include "sql_data/models/operator_settings.h"
#include "sql_data/models/tests_energy.h"
#include "sql_data/models/tests_primary.h"
#include "sql_data/models/tests_segmental.h"
#include "sql_data/models/users.h"

namespace sql_data {

// Tables that others reference come earlier in this list than the tables that reference them:
// members before tests_primary, and tests_primary before tests_energy and tests_segmental.
std::vector<orm::TableDeclaration> all_model_declarations() {
    // Each call builds a new vector from the eight table() statics. An empty list cannot occur.
    return {
        Member::table().declaration(),
        TestPrimary::table().declaration(),
        TestEnergy::table().declaration(),
        TestSegmental::table().declaration(),
        CoreSoftwareModel::table().declaration(),
        EncryptedDatabaseModel::table().declaration(),
        User::table().declaration(),
        OperatorSettings::table().declaration(),
    };
}

}  // namespace sql_data
