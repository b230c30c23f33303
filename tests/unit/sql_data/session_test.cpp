// Sessions: the transaction kept until commit, object-layer defaults, integrity errors that
// store nothing, update stamps, rows reached by rowid, and values that reach SQLite only as
// bound parameters.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "schema_fixture.h"
#include "sql_data/models/core_software.h"
#include "sql_data/models/encrypted_database.h"
#include "sql_data/models/members.h"
#include "sql_data/models/operator_settings.h"
#include "sql_data/models/tests_energy.h"
#include "sql_data/models/tests_primary.h"
#include "sql_data/models/users.h"
#include "sql_data/orm/errors.h"

namespace {

using sql_data::CoreSoftwareModel;
using sql_data::Member;
using sql_data::User;
namespace orm = sql_data::orm;

// Each test gets a fresh file that holds every table.
class SessionTest : public sql_data_test::SchemaFixture {};

// Accepts only the form YYYY-MM-DD HH:MM:SS. An empty optional is not a timestamp.
bool is_timestamp(const std::optional<std::string>& text) {
    return text && std::regex_match(*text, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"));
}

// Users built here differ only in username, so two of them collide on the unique constraint only
// when the usernames match.
User user(std::string username) {
    return User{.name = "Ada", .last_name = "Lovelace", .username = std::move(username)};
}

TEST_F(SessionTest, ChangesAreStoredOnlyByCommit) {
    {
        auto session = sessions();
        CoreSoftwareModel dropped{"1111", "dropped"};
        session.insert(dropped);
        // The uncommitted insert is visible inside its own session, but leaving this scope without
        // a commit stores nothing.
        EXPECT_EQ(session.all<CoreSoftwareModel>().size(), 1u);
    }
    EXPECT_EQ(stored("SELECT count(*) FROM core_software"), "0");

    auto session = sessions();
    CoreSoftwareModel kept{"2222", "kept"};
    session.insert(kept);
    session.commit();
    // Inserted after the commit and never committed, so closing the session discards it.
    CoreSoftwareModel after_commit{"3333", "after-commit"};
    session.insert(after_commit);
    session.close();

    EXPECT_EQ(stored("SELECT group_concat(reset_pin) FROM core_software"), "kept");
    // The closed session can still read, and it sees only the committed row.
    EXPECT_EQ(session.first<CoreSoftwareModel>(), kept);
}

TEST_F(SessionTest, InsertAppliesObjectLayerDefaultsAndReadsTheRowBack) {
    auto session = sessions();
    // Neither user sets an id, is_admin or have_clean_password. The session assigns ids 1 and 2,
    // fills both timestamps and reads the stored row back into each object.
    User plain = user("plain");
    session.insert(plain);
    User admin = user("admin");
    admin.is_admin = true;
    session.insert(admin);
    sql_data::OperatorSettings settings;
    session.insert(settings);
    sql_data::EncryptedDatabaseModel marker;
    session.insert(marker);
    session.commit();

    EXPECT_EQ(plain.id, 1);
    EXPECT_EQ(admin.id, 2);
    EXPECT_TRUE(is_timestamp(plain.created_at));
    EXPECT_TRUE(is_timestamp(plain.updated_at));
    EXPECT_EQ(stored("SELECT group_concat(is_admin || '/' || have_clean_password, ' ') FROM users"),
              "0/0 1/0");
    // All six flags are stored as 0, and the single settings row gets id 1. The same values are
    // read back into the object.
    EXPECT_EQ(stored("SELECT id || ':' || test2 || test3 || test4 || test5 || test7 || test8 "
                     "FROM operator_settings"),
              "1:000000");
    EXPECT_EQ(settings.id, 1);
    EXPECT_EQ(settings.test7, false);
    // The marker row is stored with encrypted set to 1, although the test never sets it.
    EXPECT_EQ(stored("SELECT encrypted FROM encrypted_database"), "1");
}

TEST_F(SessionTest, IntegrityErrorsStoreNothing) {
    auto session = sessions();
    User first = user("admin");
    session.insert(first);
    sql_data::OperatorSettings settings;
    session.insert(settings);
    CoreSoftwareModel pins{"1234", "token"};
    session.insert(pins);

    // Each case breaks a unique constraint against a row inserted above. The error must name the
    // constraint and the file, and the earlier inserts stay in the transaction, so the commit
    // stores one row of each.
    const struct {
        std::string what;
        std::function<void()> write;
        std::string reason;
    } cases[] = {
        {"same user name",
         [&] {
             User second = user("admin");
             session.insert(second);
         },
         "UNIQUE constraint failed: users.username"},
        {"second settings row",
         [&] {
             sql_data::OperatorSettings again;
             session.insert(again);
         },
         "UNIQUE constraint failed: operator_settings.id"},
        {"same reset pin",
         [&] {
             CoreSoftwareModel again{"9999", "token"};
             session.insert(again);
         },
         "UNIQUE constraint failed: core_software.reset_pin"},
    };
    for (const auto& c : cases) {
        try {
            c.write();
            ADD_FAILURE() << c.what << ": expected an IntegrityError";
        } catch (const orm::IntegrityError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find(c.reason), std::string::npos) << message;
            EXPECT_NE(message.find(path), std::string::npos) << message;
        }
    }
    session.commit();

    EXPECT_EQ(stored("SELECT count(*) FROM users"), "1");
    EXPECT_EQ(stored("SELECT count(*) FROM operator_settings"), "1");
    EXPECT_EQ(stored("SELECT group_concat(pin) FROM core_software"), "1234");
}

TEST_F(SessionTest, AFailedWriteTakesItsRelatedRowsWithIt) {
    // A test deleted in plain SQL leaves its energy row behind (foreign keys are not
    // enforced); the next test gets the same identifier, so its energy row collides.
    {
        auto session = sessions();
        sql_data::TestPrimary test;
        test.energy = sql_data::TestEnergy{};
        session.insert(test);
        session.commit();
    }
    engine.connection().exec("DELETE FROM tests_primary");
    EXPECT_EQ(stored("SELECT count(*) FROM tests_energy"), "1");

    auto session = sessions();
    sql_data::TestPrimary test;
    test.weight = 70.5;
    test.energy = sql_data::TestEnergy{};
    // The new test reuses identifier 1 and its energy row collides with the orphan. The failed
    // insert takes the test row with it, so after the commit tests_primary is empty and only the
    // orphan energy row remains.
    EXPECT_THROW(session.insert(test), orm::IntegrityError);
    session.commit();

    EXPECT_EQ(stored("SELECT count(*) FROM tests_primary"), "0");
    EXPECT_EQ(stored("SELECT count(*) FROM tests_energy"), "1");
}

TEST_F(SessionTest, AResetPinTokenIsStoredWholeAndMayReplaceAnEmptyKey) {
    // The 100-character token must be stored whole, so length(reset_pin) reads back 100.
    const std::string token(100, 'g');
    auto session = sessions();
    // The row starts with an empty reset_pin. The update finds it through the old record and
    // replaces that value with the token.
    CoreSoftwareModel empty{"1234", ""};
    session.insert(empty);
    session.commit();

    auto row = session.first<CoreSoftwareModel>();
    ASSERT_TRUE(row);
    auto with_token = *row;
    with_token.reset_pin = token;
    session.update(*row, with_token);
    session.commit();

    EXPECT_EQ(stored("SELECT pin || ':' || length(reset_pin) FROM core_software"), "1234:100");
    EXPECT_EQ(session.first<CoreSoftwareModel>()->reset_pin, token);
}

TEST_F(SessionTest, ARowWhoseKeyCannotFindItIsReadAndUpdatedByRowid) {
    // An older file may hold NULL keys: a NULL key matches no row, and two rows may share it.
    engine.connection().exec(
        "DROP TABLE core_software;"
        "CREATE TABLE core_software (pin VARCHAR(4) NOT NULL, reset_pin VARCHAR(4), "
        "PRIMARY KEY (reset_pin));"
        "INSERT INTO core_software (rowid, pin, reset_pin) "
        "VALUES (5, '1111', NULL), (6, '2222', NULL), (7, '3333', 'kept');");
    auto session = sessions();
    // The NULL reset_pin reads back as an empty string. The first row is rowid 5, and the rowid
    // identifies the row where the NULL key cannot.
    const auto row = session.first_with_rowid<CoreSoftwareModel>();
    ASSERT_TRUE(row);
    EXPECT_EQ(row->rowid, 5);
    EXPECT_EQ(row->record, (CoreSoftwareModel{"1111", ""}));
    EXPECT_EQ(session.first<CoreSoftwareModel>(), row->record);

    auto changed = row->record;
    changed.reset_pin = "token";
    // The update targets rowid 5 only, so row 6, which shares the NULL key, stays NULL.
    session.update_by_rowid(row->rowid, row->record, changed);
    session.commit();

    EXPECT_EQ(changed, (CoreSoftwareModel{"1111", "token"}));
    EXPECT_EQ(stored("SELECT group_concat(rowid || ':' || pin || ':' || "
                     "coalesce(reset_pin, 'NULL'), ' ') FROM core_software"),
              "5:1111:token 6:2222:NULL 7:3333:kept");
    // No row has rowid 99, so the update finds nothing and throws.
    EXPECT_THROW(session.update_by_rowid(99, row->record, changed), orm::DatabaseError);
}

TEST_F(SessionTest, UpdatesStampTheirRowUnlessTheySetTheStampThemselves) {
    const std::string long_ago = "2000-01-01 00:00:00";
    auto session = sessions();
    Member member{.id = "M1", .first_name = "Kim"};
    session.insert(member);
    User account = user("kim");
    account.updated_at = long_ago;
    session.insert(account);
    session.commit();
    EXPECT_EQ(member.update_date, std::nullopt);  // inserts leave it to the column default
    EXPECT_EQ(account.updated_at, long_ago);

    // No change: no statement, no stamp.
    User unchanged = account;
    session.update(account, unchanged);
    EXPECT_EQ(stored("SELECT updated_at FROM users"), long_ago);

    Member renamed = member;
    renamed.first_name = "Kimberly";
    // Changing a field stamps the row. The member's update_date and the user's updated_at are set
    // to a fresh time and written back into the objects passed in.
    session.update(member, renamed);
    User renamed_account = account;
    renamed_account.name = "Kimberly";
    session.update(account, renamed_account);
    session.commit();
    EXPECT_TRUE(is_timestamp(renamed.update_date));
    EXPECT_EQ(stored("SELECT update_date FROM members"), renamed.update_date);
    EXPECT_NE(stored("SELECT updated_at FROM users"), long_ago);
    EXPECT_EQ(stored("SELECT updated_at FROM users"), renamed_account.updated_at);

    User stamped_by_hand = renamed_account;
    // An updated_at set by the caller is stored as given instead of a fresh stamp, even though
    // another field changes as well.
    stamped_by_hand.updated_at = "2001-02-03 04:05:06";
    stamped_by_hand.password = "hash";
    session.update(renamed_account, stamped_by_hand);
    session.commit();
    EXPECT_EQ(stored("SELECT updated_at FROM users"), "2001-02-03 04:05:06");
}

TEST_F(SessionTest, UpdatingARowThatIsGoneFails) {
    auto session = sessions();
    Member member{.id = "M1"};
    session.insert(member);
    session.commit();
    // The row is deleted outside the session, so the update matches no row and throws.
    engine.connection().exec("DELETE FROM members");

    Member renamed = member;
    renamed.first_name = "Kim";
    EXPECT_THROW(session.update(member, renamed), orm::DatabaseError);
}

TEST_F(SessionTest, ValuesNeverBecomeSql) {
    // This value would end a quoted literal and add a statement if it were pasted into SQL. The
    // table survives, and the value comes back unchanged by key and by column search.
    const std::string hostile = "x'); DROP TABLE members; --";
    auto session = sessions();
    Member member{.id = hostile, .first_name = hostile};
    session.insert(member);
    session.commit();

    EXPECT_EQ(stored("SELECT count(*) FROM sqlite_master WHERE name = 'members'"), "1");
    ASSERT_TRUE(session.get<Member>(hostile));
    EXPECT_EQ(session.get<Member>(hostile)->first_name, hostile);
    EXPECT_EQ(session.find_by<Member>("first_name", hostile).size(), 1u);
}

TEST_F(SessionTest, ASecondSessionCannotJoinAnOpenTransaction) {
    // The first session holds an open write transaction. A second session on the same engine
    // throws when it reads in the meantime, then sees the committed row once the first session
    // commits.
    auto first = sessions();
    CoreSoftwareModel row{"1234", "token"};
    first.insert(row);

    auto second = sessions();
    EXPECT_THROW(second.first<CoreSoftwareModel>(), orm::DatabaseError);
    first.commit();
    EXPECT_EQ(second.first<CoreSoftwareModel>(), row);
}

}  // namespace
