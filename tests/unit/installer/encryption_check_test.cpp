// The encryption-status check: marked and missing databases stay, an unmarked one is moved into
// the quarantine folder (retrying while it is locked), and every failure leaves it in place.
#include <gtest/gtest.h>

#include <filesystem>

#include "database_files.h"
#include "dying_writer.h"

namespace {

using test_support::database_bytes;
using test_support::Workstation;
using test_support::write_file;

const std::string NOT_ENCRYPTED =
    "   Database is NOT encrypted. Moving current DB to Documents and preparing a new one...\n";
const std::string SECURITY_TITLE = "🔒 Security Notice: Database Needs Encryption";

std::vector<std::string> security_notice(const std::string& location) {
    return {
        "Your current database is NOT encrypted (security risk).",
        "",
        "WHAT WE'VE DONE:",
        "• Moved your old database to Documents folder",
        "• Location: " + location,
        "• Created a new, secure encrypted database",
        "",
        "WHAT YOU NEED TO DO AFTER INSTALLATION:",
        "1. Create a user account in the new app",
        "2. Import your old data from the Documents folder",
        "3. Delete the old database file (for security)",
        "",
        "WHY THIS MATTERS:",
        "• Encrypted database protects your sensitive data",
        "• Old database could be read by anyone",
        "",
        "Need help? Contact support for import instructions.",
    };
}

// Whether this process still has the file open (Linux: /proc/self/fd); it must not, once the
// check is done.
bool held_open(const std::string& path) {
    const auto wanted = std::filesystem::weakly_canonical(path);
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error) == wanted && !error) {
            return true;
        }
    }
    return false;
}

TEST(EncryptionCheck, WithoutADatabaseOnlyOneLineIsPrinted) {
    Workstation station;
    station.installer._check_if_database_is_encrypted();
    EXPECT_EQ(station.platform.console, "   No database found to check encryption status.\n");
    EXPECT_TRUE(station.platform.events.empty());
    EXPECT_FALSE(std::filesystem::exists(station.database())) << "the check must not create it";
    EXPECT_FALSE(std::filesystem::exists(station.quarantine_folder()));
}

TEST(EncryptionCheck, AMarkedDatabaseStaysUntouchedAndClosed) {
    Workstation station;
    const std::string marked = database_bytes("current", true);
    write_file(station.database(), marked);
    station.installer._check_if_database_is_encrypted();
    EXPECT_EQ(station.platform.console, "   Database is already encrypted.\n");
    EXPECT_TRUE(station.platform.events.empty());
    EXPECT_EQ(test_support::read_file(station.database()), marked);
    EXPECT_FALSE(held_open(station.database()));
    EXPECT_FALSE(std::filesystem::exists(station.quarantine_folder()));
}

TEST(EncryptionCheck, AnUnmarkedDatabaseIsMovedAfterEachLockedAttemptPausing) {
    struct Case {
        const char* name;
        int locked_attempts;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"file free", 0, {"notice " + SECURITY_TITLE}},
        {"locked on the first attempt", 1, {"sleep 0.7", "notice " + SECURITY_TITLE}},
        {"locked on two attempts", 2, {"sleep 0.7", "sleep 0.7", "notice " + SECURITY_TITLE}},
    };
    const std::string unmarked = database_bytes("current", false);
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        Workstation station;
        write_file(station.database(), unmarked);
        if (test.locked_attempts > 0) {
            station.platform.inject_fault(test_support::FakeOperation::move_file, "database.db",
                                          "in use", test_support::FaultKind::in_use,
                                          test.locked_attempts);
        }
        station.installer._check_if_database_is_encrypted();

        const std::string quarantined = station.quarantined();
        EXPECT_EQ(station.platform.console,
                  NOT_ENCRYPTED + "   Unencrypted database moved to: " + quarantined + "\n\n\n");
        EXPECT_EQ(station.platform.events, test.events);
        ASSERT_EQ(station.platform.notices.size(), 1u);
        EXPECT_EQ(station.platform.notices[0].title, SECURITY_TITLE);
        EXPECT_EQ(station.platform.notices[0].lines, security_notice(quarantined));
        EXPECT_FALSE(std::filesystem::exists(station.database()));
        EXPECT_EQ(test_support::read_file(quarantined), unmarked);
        EXPECT_FALSE(held_open(quarantined)) << "the check's own connection must be closed";
    }
}

TEST(EncryptionCheck, AQuarantinedDatabaseTakesAlongWhatItsJournalOrWalHeld) {
    for (const auto leftover : {test_support::Leftover::hot_journal, test_support::Leftover::wal}) {
        SCOPED_TRACE(leftover == test_support::Leftover::wal ? "write-ahead log" : "hot journal");
        Workstation station;
        test_support::leave_dying_writer_database(station.database(), leftover, 1000, false);
        const std::string as_sqlite_reads_it = test_support::rows_in_place(station.database());

        station.installer._check_if_database_is_encrypted();
        EXPECT_EQ(test_support::rows_in_file_alone(station.quarantined()), as_sqlite_reads_it);
        EXPECT_TRUE(std::filesystem::is_empty(station.installer.temp_files_folder))
            << "no journal, WAL or shared-memory file of the moved database stays behind";
    }
}

TEST(EncryptionCheck, FailuresAreReportedOnOneLineAndLeaveTheDatabaseInPlace) {
    struct Case {
        const char* name;
        test_support::FakeOperation operation;
        const char* path_part;
        test_support::FaultKind kind;
        std::string reported;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"locked on every attempt",
         test_support::FakeOperation::move_file,
         "database.db",
         test_support::FaultKind::in_use,
         "Database file is locked by another process; please close applications using it and "
         "try again. (disk on fire)",
         {"sleep 0.7", "sleep 0.7", "sleep 0.7"}},
        {"access denied on every attempt",
         test_support::FakeOperation::move_file,
         "database.db",
         test_support::FaultKind::access_denied,
         "disk on fire",
         {"sleep 0.7", "sleep 0.7", "sleep 0.7"}},
        {"move fails otherwise",
         test_support::FakeOperation::move_file,
         "database.db",
         test_support::FaultKind::failure,
         "disk on fire",
         {}},
        {"quarantine folder refused",
         test_support::FakeOperation::create_directories,
         "Documents",
         test_support::FaultKind::failure,
         "disk on fire",
         {}},
    };
    const std::string unmarked = database_bytes("current", false);
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        Workstation station;
        write_file(station.database(), unmarked);
        station.platform.inject_fault(test.operation, test.path_part, "disk on fire", test.kind);
        station.installer._check_if_database_is_encrypted();
        EXPECT_EQ(station.platform.console,
                  NOT_ENCRYPTED + "   Failed to check encryption status: " + test.reported + "\n");
        EXPECT_EQ(station.platform.events, test.events);
        EXPECT_TRUE(station.platform.notices.empty());
        EXPECT_EQ(test_support::read_file(station.database()), unmarked);
        EXPECT_FALSE(std::filesystem::exists(station.quarantined()));
    }
}

TEST(EncryptionCheck, AFileThatIsNotADatabaseIsReportedAndLeftUntouched) {
    Workstation station;
    const std::string garbage(4096, 'x');
    write_file(station.database(), garbage);
    station.installer._check_if_database_is_encrypted();
    EXPECT_EQ(station.platform.console,
              "   Failed to check encryption status: cannot open database '" + station.database() +
                  "': file is not a database\n");
    EXPECT_TRUE(station.platform.events.empty());
    EXPECT_EQ(test_support::read_file(station.database()), garbage);
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(station.installer.temp_files_folder),
                      std::filesystem::directory_iterator{}),
        1)
        << "no journal or other file beside it";
    EXPECT_FALSE(std::filesystem::exists(station.quarantine_folder()));
}

TEST(EncryptionCheck, AQuarantineNeverReplacesAnEarlierOneOfTheSameSecond) {
    Workstation station;
    const std::string unmarked = database_bytes("current", false);
    write_file(station.database(), unmarked);
    write_file(station.quarantined(), "first of this second");
    write_file(station.quarantined("-1"), "second of this second");
    station.installer._check_if_database_is_encrypted();

    const std::string third = station.quarantined("-2");
    EXPECT_EQ(station.platform.console,
              NOT_ENCRYPTED + "   Unencrypted database moved to: " + third + "\n\n\n");
    ASSERT_EQ(station.platform.notices.size(), 1u);
    EXPECT_EQ(station.platform.notices[0].lines, security_notice(third));
    EXPECT_EQ(test_support::read_file(third), unmarked);
    EXPECT_EQ(test_support::read_file(station.quarantined()), "first of this second");
    EXPECT_EQ(test_support::read_file(station.quarantined("-1")), "second of this second");
}

}  // namespace
