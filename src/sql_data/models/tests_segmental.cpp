// Declaration of the tests_segmental table; see tests_segmental.h.
#include "sql_data/models/tests_segmental.h"

#include "sql_data/models/tests_primary.h"

namespace sql_data {

const orm::Table<TestSegmental>& TestSegmental::table() {
    using orm::column;
    using T = TestSegmental;
    // test_id is both the primary key and a cascading reference to tests_primary, so a test has at
    // most one segmental row. Each of the five segments, two arms, two legs and the torso, has an
    // absolute and a percent column.
    static const orm::Table<TestSegmental> table{
        "tests_segmental",
        {
            column("test_id", &T::test_id, "INTEGER")
                .primary_key()
                .references("tests_primary", "test_id", orm::OnDelete::cascade),
            column("right_arm", &T::right_arm, "FLOAT"),
            column("left_arm", &T::left_arm, "FLOAT"),
            column("right_leg", &T::right_leg, "FLOAT"),
            column("left_leg", &T::left_leg, "FLOAT"),
            column("torso", &T::torso, "FLOAT"),
            column("right_arm_percent", &T::right_arm_percent, "FLOAT"),
            column("left_arm_percent", &T::left_arm_percent, "FLOAT"),
            column("right_leg_percent", &T::right_leg_percent, "FLOAT"),
            column("left_leg_percent", &T::left_leg_percent, "FLOAT"),
            column("torso_percent", &T::torso_percent, "FLOAT"),
            column("creation_date", &T::creation_date, "DATETIME").default_current_timestamp(),
        },
    };
    // Built once and shared, like the other table() statics.
    return table;
}

std::optional<TestPrimary> test(orm::Session& session, const TestSegmental& segmental) {
    // Reads the owning test by the record's test_id key. An empty result means no tests_primary
    // row has that id.
    return session.get<TestPrimary>(segmental.test_id);
}

}  // namespace sql_data
