// Opening a database that another program holds: the open is tried again after pauses while the
// OS says the file is in use, for as long as the busy timeout, and then fails saying so. A file
// in a folder that does not exist yet stands in for the held file: SQLite fails to open it with
// an OS error, which the fake platform is told to take for "in use".
#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>

#include <cerrno>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "platform/errors.h"
#include "sql_data/in_use_wait.h"
#include "sql_data/orm/errors.h"

namespace {

class InUseWait : public ::testing::Test {
  protected:
    test_support::FakePlatform platform;
    const std::string folder = platform.root("held");
    const std::string file = folder + "/database.db";

    // The program lets go of the file after `pauses` pauses.
    void let_go_after(int pauses) {
        platform.while_sleeping = [this, pauses] {
            if (static_cast<int>(platform.pauses.size()) == pauses) {
                std::filesystem::create_directories(folder);
                SQLite::Database(file, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            }
        };
    }
};

TEST_F(InUseWait, AFileLetGoWithinTheWaitOpensAfterThePauses) {
    platform.in_use_codes = {ENOENT};
    let_go_after(2);
    const auto database = sql_data::open_waiting_while_in_use(
        platform, file, SQLite::OPEN_READWRITE, "settle database");
    EXPECT_EQ(database->getFilename(), file);
    EXPECT_EQ(platform.pauses, (std::vector<double>{0.7, 0.7}));
}

TEST_F(InUseWait, AFileHeldPastTheWaitFailsSayingItIsInUse) {
    platform.in_use_codes = {ENOENT};
    try {
        sql_data::open_waiting_while_in_use(platform, file, SQLite::OPEN_READWRITE,
                                            "settle database");
        FAIL() << "the open must fail";
    } catch (const sql_data::orm::DatabaseError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "cannot settle database '" + file +
                      "': the file is in use by another program (held by another program (code " +
                      std::to_string(ENOENT) + "))");
        try {
            std::rethrow_if_nested(error);
            FAIL() << "the OS error must be nested";
        } catch (const platform::FileInUseError& os_error) {
            EXPECT_EQ(os_error.code(), ENOENT);
        }
    }
    EXPECT_EQ(platform.pauses, std::vector<double>(8, 0.7)) << "about the busy timeout in all";
}

TEST_F(InUseWait, AnyOtherFailureIsSQLitesAtOnce) {
    EXPECT_THROW(sql_data::open_waiting_while_in_use(platform, file, SQLite::OPEN_READWRITE,
                                                     "settle database"),
                 SQLite::Exception);
    EXPECT_TRUE(platform.pauses.empty());
}

}  // namespace
