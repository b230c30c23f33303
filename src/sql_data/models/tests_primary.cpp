// Declaration of the tests_primary table; see tests_primary.h.
#include "sql_data/models/tests_primary.h"

#include "sql_data/models/members.h"
#include "sql_data/orm/relations.h"

namespace sql_data {

const orm::Table<TestPrimary>& TestPrimary::table() {
    using orm::column;
    using T = TestPrimary;
    // member_id references members with no ON DELETE clause. Unlinking tests when a member is
    // deleted is done by the members table's relation, not by SQLite. height is stored as text in
    // VARCHAR(10), while weight and the other measures are FLOAT. test_id gets its own index,
    // ix_tests_primary_test_id.
    static const orm::Table<TestPrimary> table{
        "tests_primary",
        {
            column("test_id", &T::test_id, "INTEGER").primary_key().index(),
            column("body_fat", &T::body_fat, "FLOAT"),
            column("bio_impedance", &T::bio_impedance, "FLOAT"),
            column("visceral_fat", &T::visceral_fat, "FLOAT"),
            column("lean_mass", &T::lean_mass, "FLOAT"),
            column("muscle_mass", &T::muscle_mass, "FLOAT"),
            column("body_water", &T::body_water, "FLOAT"),
            column("bmi", &T::bmi, "FLOAT"),
            column("weight", &T::weight, "FLOAT"),
            column("height", &T::height, "VARCHAR(10)"),
            column("age", &T::age, "INTEGER"),
            column("creation_date", &T::creation_date, "DATETIME").default_current_timestamp(),
            column("member_id", &T::member_id, "VARCHAR").references("members", "id"),
            column("from_field", &T::from_field, "VARCHAR(60)"),
            column("by_field", &T::by_field, "VARCHAR(60)"),
            column("aiw", &T::aiw, "FLOAT"),
            column("gender", &T::gender, "VARCHAR(1)"),
            column("lean_mass_percent", &T::lean_mass_percent, "FLOAT"),
            column("body_water_percent", &T::body_water_percent, "FLOAT"),
            column("body_fat_percent", &T::body_fat_percent, "FLOAT"),
            column("body_fat_kg", &T::body_fat_kg, "FLOAT"),
            column("lean_mass_kg", &T::lean_mass_kg, "FLOAT"),
            column("body_water_kg", &T::body_water_kg, "FLOAT"),
        },
        {
            orm::owned_one(&T::energy),
            orm::owned_one(&T::segmental),
        },
    };
    // The owned_one relations are not columns: they add nothing to the CREATE TABLE text, which
    // lists only the columns above.
    return table;
}

std::optional<Member> member(orm::Session& session, const TestPrimary& test) {
    // Uses member_id as the members key. A test that is unlinked or was never linked has no member
    // to find.
    return session.get<Member>(test.member_id);
}

}  // namespace sql_data
