// Provisioning the admin reset PIN: generate or skip, insert or update, the notice shown only
// after the commit, a PIN whose notice cannot be shown taken back, and errors that never stop
// the run.
#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>

#include <optional>

#include "encryption/data_encryptor.h"
#include "installer_fixture.h"

namespace {

using test_support::InstallerTest;

struct StoredRow {
    std::string pin;
    std::optional<std::string> reset_pin;  // none: NULL

    bool operator==(const StoredRow&) const = default;
};

// core_software as the shipped revisions create it, and as an older file may hold it: with a
// key that lacks NOT NULL, which SQLite then lets hold NULL.
constexpr const char* SHIPPED_TABLE =
    "CREATE TABLE core_software (\n\tpin VARCHAR(4) NOT NULL, \n\treset_pin VARCHAR(4) NOT NULL, "
    "\n\tPRIMARY KEY (reset_pin)\n)";
constexpr const char* NULLABLE_KEY_TABLE =
    "CREATE TABLE core_software (pin VARCHAR(4) NOT NULL, reset_pin VARCHAR(4), "
    "PRIMARY KEY (reset_pin))";

class ResetPinTest : public InstallerTest {
  protected:
    ResetPinTest() {
        std::filesystem::create_directories(platform.root("data"));
        SQLite::Database db(database(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db.exec(SHIPPED_TABLE);
    }

    std::string database() const { return platform.root("data/database.db"); }

    void provision() {
        sql_data::orm::Engine engine(database());
        installer()._set_random_reset_pin_in_database(engine);
    }

    std::vector<StoredRow> rows() const {
        SQLite::Database db(database());
        SQLite::Statement query(db, "SELECT pin, reset_pin FROM core_software ORDER BY rowid");
        std::vector<StoredRow> result;
        while (query.executeStep()) {
            const auto reset_pin = query.getColumn(1);
            result.push_back(
                {query.getColumn(0).getString(),
                 reset_pin.isNull() ? std::nullopt : std::optional(reset_pin.getString())});
        }
        return result;
    }

    void insert_row(const std::string& pin, const std::optional<std::string>& reset_pin) {
        SQLite::Database db(database(), SQLite::OPEN_READWRITE);
        SQLite::Statement insert(db, "INSERT INTO core_software (pin, reset_pin) VALUES (?, ?)");
        insert.bind(1, pin);
        if (reset_pin) {
            insert.bind(2, *reset_pin);
        } else {
            insert.bind(2);
        }
        insert.exec();
    }

    // Empties core_software and gives it the rows of `before`, in the declaration `table`.
    void reset_table(const char* table, const std::vector<StoredRow>& before) {
        {
            SQLite::Database db(database(), SQLite::OPEN_READWRITE);
            db.exec("DROP TABLE core_software");
            db.exec(table);
        }
        for (const auto& row : before) {
            insert_row(row.pin, row.reset_pin);
        }
    }

    // Everything the fake platform keeps of the run, where a PIN must never turn up unless
    // the operator was shown it.
    std::string everything_recorded() const {
        std::string all = platform.console + platform.notice_fallback;
        for (const auto& event : platform.events) {
            all += event + "\n";
        }
        for (const auto& notice : platform.notices) {
            all += notice.title + "\n" + notice.text + "\n";
        }
        return all;
    }

    static std::string decrypted(const std::optional<std::string>& token) {
        return encryption::DataEncryptor(test_support::TEST_MASTER_PIN, test_support::TEST_KDF_SALT)
            .decrypt(token.value());
    }
};

TEST_F(ResetPinTest, AnEmptyTableGetsOneRowWithTheMasterPinAndTheTokenThenTheNotice) {
    platform.random_values = {48213907};
    provision();
    EXPECT_EQ(platform.console, "   Checking reset pin in database...\n");
    const auto stored = rows();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].pin, test_support::TEST_MASTER_PIN);
    ASSERT_TRUE(stored[0].reset_pin);
    EXPECT_EQ(stored[0].reset_pin->size(), 100u);
    EXPECT_EQ(decrypted(stored[0].reset_pin), "48213907");
    ASSERT_EQ(platform.notices.size(), 1u);
    EXPECT_EQ(platform.notices[0].title, "🔑 CRITICAL: Admin Reset PIN Generated");
    const std::vector<std::string> expected{
        "=============================================",
        "     *** SAVE THIS PIN IMMEDIATELY ***",
        "=============================================",
        "",
        "         Reset PIN: 48213907",
        "",
        "WHAT THIS IS:",
        "• Emergency recovery PIN for the 'admin' account",
        "• Only required if you forget the admin password",
        "",
        "HOW TO USE IT:",
        "1. Login with username: admin",
        "2. Use this PIN as the password",
        "3. You'll be prompted to set a new password",
        "",
        "⚠️  WITHOUT THIS PIN:",
        "• Admin account CANNOT be recovered",
        "• You'll lose ability to manage users",
        "",
        "💾 WRITE THIS DOWN AND KEEP IT SAFE!",
        "=============================================",
    };
    EXPECT_EQ(platform.notices[0].lines, expected);
}

TEST_F(ResetPinTest, TheFirstRowDecidesAndOnlyItChanges) {
    struct Case {
        const char* name;
        const char* table;
        std::vector<StoredRow> before;
        bool generated;
    };
    const Case cases[] = {
        {"a row without a reset PIN is updated in place", SHIPPED_TABLE, {{"9876", ""}}, true},
        {"only the first of several rows is examined and changed",
         SHIPPED_TABLE,
         {{"9876", ""}, {"5555", "zz"}},
         true},
        {"a stored token is left alone", SHIPPED_TABLE, {{"9876", "token"}, {"5555", ""}}, false},
        {"a row with a NULL reset PIN is updated in place",
         NULLABLE_KEY_TABLE,
         {{"9876", std::nullopt}},
         true},
        {"of several rows without a reset PIN only the first returned is changed",
         NULLABLE_KEY_TABLE,
         {{"9876", std::nullopt}, {"5555", std::nullopt}, {"4444", ""}},
         true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        {
            SQLite::Database db(database(), SQLite::OPEN_READWRITE);
            db.exec("DROP TABLE core_software");
            db.exec(test.table);
        }
        for (const auto& row : test.before) {
            insert_row(row.pin, row.reset_pin);
        }
        platform.console.clear();
        platform.notices.clear();
        platform.random_values = {31415926};
        provision();
        const auto after = rows();
        ASSERT_EQ(after.size(), test.before.size());
        EXPECT_EQ(after[0].pin, test.before[0].pin) << "the pin column is never changed";
        for (std::size_t index = 1; index < after.size(); ++index) {
            EXPECT_EQ(after[index].reset_pin, test.before[index].reset_pin);
        }
        if (test.generated) {
            EXPECT_EQ(decrypted(after[0].reset_pin), "31415926");
            EXPECT_EQ(platform.notices.size(), 1u);
            EXPECT_EQ(platform.console, "   Checking reset pin in database...\n");
        } else {
            EXPECT_EQ(after[0].reset_pin, test.before[0].reset_pin);
            EXPECT_TRUE(platform.notices.empty());
            EXPECT_EQ(platform.console,
                      "   Checking reset pin in database...\n"
                      "   Reset PIN already exists, skipping generation.\n");
        }
    }
}

// The before-states a PIN is stored into: a row made for it, or the first row's empty or NULL
// field.
struct NoticeFailureCase {
    const char* name;
    const char* table;
    std::vector<StoredRow> before;
};

const NoticeFailureCase NOTICE_FAILURE_CASES[] = {
    {"no row: the row made for the PIN", SHIPPED_TABLE, {}},
    {"a row with an empty reset PIN", SHIPPED_TABLE, {{"9876", ""}, {"5555", "zz"}}},
    {"a row with a NULL reset PIN", NULLABLE_KEY_TABLE, {{"9876", std::nullopt}, {"5555", ""}}},
};

constexpr const char* PIN_TITLE = "🔑 CRITICAL: Admin Reset PIN Generated";

TEST_F(ResetPinTest, APinWhoseNoticeCannotBeShownIsTakenBackPrintedNowhereAndFailsTheRun) {
    for (const auto& test : NOTICE_FAILURE_CASES) {
        SCOPED_TRACE(test.name);
        reset_table(test.table, test.before);
        platform.console.clear();
        platform.events.clear();
        platform.unshowable_notices = {PIN_TITLE};
        platform.random_values = {48213907};
        installer().installation_failed = false;
        provision();
        EXPECT_EQ(rows(), test.before) << "the database is as it was";
        EXPECT_EQ(platform.console,
                  std::string("   Checking reset pin in database...\n"
                              "   Error showing the reset PIN: cannot show the notice '") +
                      PIN_TITLE +
                      "': No desktop to show it on.\n"
                      "   The reset PIN could not be shown, so none was stored. Run the "
                      "installer from the desktop to get one.\n");
        EXPECT_EQ(everything_recorded().find("48213907"), std::string::npos);
        EXPECT_EQ(platform.events,
                  std::vector<std::string>{"notice not shown " + std::string(PIN_TITLE)});
        EXPECT_TRUE(installer().installation_failed);
    }
}

TEST_F(ResetPinTest, APinThatCannotBeTakenBackIsReportedWithTheWayOutButNeverPrinted) {
    // The PIN's own write goes through; only taking it back is refused.
    const char* refuse_taking_back =
        "CREATE TRIGGER keep_tokens BEFORE UPDATE ON core_software "
        "WHEN OLD.reset_pin LIKE 'gAAAAA%' BEGIN SELECT RAISE(ABORT, 'refused'); END; "
        "CREATE TRIGGER keep_rows BEFORE DELETE ON core_software "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END";
    const struct {
        NoticeFailureCase base;
        const char* operation;
    } cases[] = {
        {NOTICE_FAILURE_CASES[0], "delete from"},
        {NOTICE_FAILURE_CASES[1], "update"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.base.name);
        reset_table(test.base.table, test.base.before);
        {
            SQLite::Database db(database(), SQLite::OPEN_READWRITE);
            db.exec(refuse_taking_back);
        }
        platform.console.clear();
        platform.unshowable_notices = {PIN_TITLE};
        platform.random_values = {48213907};
        provision();
        EXPECT_EQ(platform.console,
                  std::string("   Checking reset pin in database...\n"
                              "   Error showing the reset PIN: cannot show the notice '") +
                      PIN_TITLE +
                      "': No desktop to show it on.\n"
                      "   Error removing the reset PIN that was not shown: cannot " +
                      test.operation + " core_software in '" + database() +
                      "': refused\n"
                      "   A reset PIN that nobody has seen is stored in '" +
                      database() +
                      "'. Empty the reset_pin field of its core_software table, then run the "
                      "installer again from the desktop to get a new one.\n");
        EXPECT_EQ(everything_recorded().find("48213907"), std::string::npos);
        EXPECT_EQ(decrypted(rows()[0].reset_pin), "48213907") << "what the console owns up to";
        EXPECT_TRUE(installer().installation_failed);
    }
}

TEST_F(ResetPinTest, EveryPinOfTheRangeCanBeDrawnAndNoneHasALeadingZero) {
    for (const std::uint64_t drawn : {0ull, 10000000ull, 99999999ull, 123456789ull}) {
        SCOPED_TRACE(drawn);
        {
            SQLite::Database db(database(), SQLite::OPEN_READWRITE);
            db.exec("DELETE FROM core_software");
        }
        platform.random_values = {drawn};
        provision();
        const std::string pin = decrypted(rows()[0].reset_pin);
        EXPECT_EQ(pin.size(), 8u);
        EXPECT_GE(std::stoull(pin), 10000000ull);
        EXPECT_LE(std::stoull(pin), 99999999ull);
    }
}

TEST_F(ResetPinTest, AMissingTableIsOnlyAWarning) {
    {
        SQLite::Database db(database(), SQLite::OPEN_READWRITE);
        db.exec("DROP TABLE core_software");
    }
    provision();
    EXPECT_EQ(platform.console,
              "   Checking reset pin in database...\n"
              "   Warning: core_software table does not exist, skipping reset pin setup.\n");
    EXPECT_TRUE(platform.notices.empty());
}

TEST_F(ResetPinTest, AnErrorIsReportedStoresNothingShowsNothingAndTheRunGoesOn) {
    {
        SQLite::Database db(database(), SQLite::OPEN_READWRITE);
        db.exec("DROP TABLE core_software");
        db.exec("CREATE TABLE core_software (pin VARCHAR(4) NOT NULL)");
    }
    provision();
    EXPECT_EQ(platform.console.rfind(
                  "   Checking reset pin in database...\n   Error checking/setting reset pin: ", 0),
              0u)
        << platform.console;
    EXPECT_TRUE(platform.console.ends_with("\n   Continuing installation without reset pin...\n"));
    EXPECT_TRUE(platform.notices.empty());
    EXPECT_FALSE(installer().installation_failed);
    SQLite::Database db(database());
    EXPECT_EQ(db.execAndGet("SELECT count(*) FROM core_software").getInt(), 0);
}

}  // namespace
