// Declaration of the tests_energy table; see tests_energy.h.
#include "sql_data/models/tests_energy.h"

#include "sql_data/models/tests_primary.h"

namespace sql_data {

const orm::Table<TestEnergy>& TestEnergy::table() {
    using orm::column;
    using T = TestEnergy;
    // test_id is both the key and the reference, so each test has at most one energy row. The DDL
    // item reads "FOREIGN KEY(test_id) REFERENCES tests_primary (test_id) ON DELETE CASCADE". Only
    // creation_date has a server default.
    static const orm::Table<TestEnergy> table{
        "tests_energy",
        {
            column("test_id", &T::test_id, "INTEGER")
                .primary_key()
                .references("tests_primary", "test_id", orm::OnDelete::cascade),
            column("basal_metabolic_rate", &T::basal_metabolic_rate, "FLOAT"),
            column("very_light_activity", &T::very_light_activity, "FLOAT"),
            column("light_activity", &T::light_activity, "FLOAT"),
            column("moderate_activity", &T::moderate_activity, "FLOAT"),
            column("heavy_activity", &T::heavy_activity, "FLOAT"),
            column("very_heavy_activity", &T::very_heavy_activity, "FLOAT"),
            column("creation_date", &T::creation_date, "DATETIME").default_current_timestamp(),
        },
    };
    return table;
}

std::optional<TestPrimary> test(orm::Session& session, const TestEnergy& energy) {
    // Looks the test up by the record's test_id as its primary key. An empty result means no
    // tests_primary row has that key.
    return session.get<TestPrimary>(energy.test_id);
}

}  // namespace sql_data
