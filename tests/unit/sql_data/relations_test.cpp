// Relations kept by sessions: a test's energy and segmental records are stored, replaced and
// deleted with it; a member's tests outlive the member with no member. Plain SQL does none of
// this, since foreign keys are not enforced.
#include <gtest/gtest.h>

#include <string>

#include "schema_fixture.h"
#include "sql_data/models/members.h"
#include "sql_data/models/tests_energy.h"
#include "sql_data/models/tests_primary.h"
#include "sql_data/models/tests_segmental.h"

namespace {

using sql_data::Member;
using sql_data::TestEnergy;
using sql_data::TestPrimary;
using sql_data::TestSegmental;

// Each test starts from a fresh file that holds every table.
class RelationsTest : public sql_data_test::SchemaFixture {
  protected:
    // Stores member M1 and one test of theirs with energy and segmental records.
    TestPrimary store_full_test() {
        // One session stores the member and the test. Inserting the test also stores its energy
        // and segmental records and gives each of them the test's new key.
        auto session = sessions();
        Member member{.id = "M1", .first_name = "Kim"};
        session.insert(member);
        TestPrimary test;
        test.member_id = "M1";
        test.weight = 70.5;
        test.energy = TestEnergy{};
        test.energy->basal_metabolic_rate = 1500;
        test.segmental = TestSegmental{};
        test.segmental->torso = 30;
        session.insert(test);
        session.commit();
        return test;
    }

    std::string counts() {
        // The four counts are joined by slashes in the order
        // members/tests_primary/tests_energy/tests_segmental, as read through a separate
        // connection.
        return stored(
            "SELECT (SELECT count(*) FROM members) || '/' || "
            "(SELECT count(*) FROM tests_primary) || '/' || "
            "(SELECT count(*) FROM tests_energy) || '/' || "
            "(SELECT count(*) FROM tests_segmental)");
    }
};

TEST_F(RelationsTest, ATestIsStoredAndReadWithItsRecords) {
    const auto test = store_full_test();
    // After the commit the test carries its generated id, and both records carry the same value.
    ASSERT_TRUE(test.test_id);
    EXPECT_EQ(test.energy->test_id, test.test_id);
    EXPECT_EQ(test.segmental->test_id, test.test_id);

    auto session = sessions();
    const auto loaded = session.get<TestPrimary>(*test.test_id);
    ASSERT_TRUE(loaded);
    // The loaded test equals the stored one, records included, and each relation helper reaches
    // the row on the other side.
    EXPECT_EQ(*loaded, test);
    EXPECT_EQ(sql_data::member(session, *loaded)->first_name, "Kim");
    EXPECT_EQ(sql_data::test(session, *loaded->energy)->weight, 70.5);
    EXPECT_EQ(sql_data::tests(session, Member{.id = "M1"}).size(), 1u);
}

TEST_F(RelationsTest, DeletingATestDeletesItsRecordsInTheSameWrite) {
    const auto test = store_full_test();
    auto session = sessions();
    // The records need not be loaded: what the database holds is deleted.
    TestPrimary key_only;
    key_only.test_id = test.test_id;
    // Only the key is set on this object, yet the removal reaches both record rows in the
    // database.
    session.remove(key_only);
    EXPECT_EQ(counts(), "1/1/1/1");  // nothing stored before the commit
    session.commit();

    // After the commit the member remains, and the test and both of its records are gone.
    EXPECT_EQ(counts(), "1/0/0/0");
}

TEST_F(RelationsTest, ReplacedOrRemovedRecordsAreDeleted) {
    const auto test = store_full_test();
    auto session = sessions();
    // The energy record is replaced with a new object and the segmental record is dropped. The
    // update leaves one energy row under the same test_id and no segmental row.
    auto changed = test;
    changed.energy = TestEnergy{};
    changed.energy->basal_metabolic_rate = 1600;
    changed.segmental.reset();
    session.update(test, changed);
    session.commit();

    EXPECT_EQ(counts(), "1/1/1/0");
    // Only the new energy row remains. Its rate is stored as a real, so 1600 reads back as 1600.0.
    EXPECT_EQ(stored("SELECT test_id || ':' || basal_metabolic_rate FROM tests_energy"),
              std::to_string(*test.test_id) + ":1600.0");
    EXPECT_EQ(changed.energy->test_id, test.test_id);

    // A record changed in place is rewritten, keeping its creation date.
    auto adjusted = *session.get<TestPrimary>(*test.test_id);
    auto readjusted = adjusted;
    // Here the same record has a changed field, so it is rewritten in place. The creation_date
    // read before the change is still the one stored.
    readjusted.energy->light_activity = 1800;
    session.update(adjusted, readjusted);
    session.commit();
    EXPECT_EQ(stored("SELECT light_activity FROM tests_energy"), "1800.0");
    EXPECT_EQ(stored("SELECT creation_date FROM tests_energy"), adjusted.energy->creation_date);
}

TEST_F(RelationsTest, DeletingAMemberKeepsItsTestsWithoutAMember) {
    const auto test = store_full_test();
    auto session = sessions();
    Member other{.id = "M2"};
    session.insert(other);
    TestPrimary others_test;
    others_test.member_id = "M2";
    session.insert(others_test);
    session.commit();

    // Removing M1 sets member_id to NULL on M1's test instead of deleting it. M2's test is
    // untouched, so tests_primary keeps two rows.
    session.remove(*session.get<Member>("M1"));
    session.commit();

    EXPECT_EQ(stored("SELECT group_concat(id) FROM members"), "M2");
    EXPECT_EQ(
        stored("SELECT group_concat(link, ' ') FROM (SELECT test_id || ':' || "
               "ifnull(member_id, 'NULL') AS link FROM tests_primary ORDER BY test_id)"),
        std::to_string(*test.test_id) + ":NULL " + std::to_string(*others_test.test_id) + ":M2");
    EXPECT_EQ(counts(), "1/2/1/1");
}

TEST_F(RelationsTest, PlainSqlLeavesOrphansBecauseForeignKeysAreOff) {
    store_full_test();
    // Deleting through the raw connection bypasses the session, so the records stay behind and the
    // counts read 0/0/1/1.
    engine.connection().exec("DELETE FROM members; DELETE FROM tests_primary");

    EXPECT_EQ(counts(), "0/0/1/1");
}

}  // namespace
