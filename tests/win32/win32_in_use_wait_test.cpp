// On Windows a program that opens a file without sharing it (a virus scanner, a backup program)
// keeps SQLite from opening it at all, and SQLite gives up after about a second and a half. The
// data layer waits for such a file as long as for a lock: a file let go within the wait opens,
// and one held past it is reported as in use, with the system's reason and code.
#include <windows.h>

#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>

#include <chrono>
#include <exception>
#include <string>
#include <thread>

#include "platform/errors.h"
#include "platform/os_platform.h"
#include "platform/path_text.h"
#include "platform/win32/win32_file_io.h"
#include "platform/win32/win32_handles.h"
#include "sql_data/in_use_wait.h"
#include "sql_data/orm/errors.h"

namespace {

class Win32InUseWait : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = platform_->create_private_temp_folder();
        file_ = platform::join_path(folder_, "database.db");
        SQLite::Database database(file_, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        database.exec("CREATE TABLE members (id INTEGER PRIMARY KEY)");
    }
    void TearDown() override { platform_->remove_tree(folder_); }

    // The file opened as another program would, sharing nothing.
    platform::win32::UniqueHandle hold_without_sharing() {
        platform::win32::UniqueHandle held(::CreateFileW(platform::win32::wide_path(file_).c_str(),
                                                         GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                                         FILE_ATTRIBUTE_NORMAL, nullptr));
        EXPECT_TRUE(held.valid()) << "cannot hold " << file_;
        return held;
    }

    std::unique_ptr<platform::Platform> platform_ = platform::make_os_platform();
    std::string folder_;
    std::string file_;
};

TEST_F(Win32InUseWait, AFileLetGoWithinTheWaitOpensForWriting) {
    platform::win32::UniqueHandle held = hold_without_sharing();
    std::thread let_go([&held] {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        held.reset();
    });
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<SQLite::Database> database;
    EXPECT_NO_THROW(database = sql_data::open_waiting_while_in_use(
                        *platform_, file_, SQLite::OPEN_READWRITE, "settle database"));
    let_go.join();
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
    if (database) {
        EXPECT_NO_THROW(database->exec("INSERT INTO members DEFAULT VALUES"));
    }
}

TEST_F(Win32InUseWait, AFileHeldPastTheWaitIsReportedInUse) {
    const platform::win32::UniqueHandle held = hold_without_sharing();
    try {
        sql_data::open_waiting_while_in_use(*platform_, file_, SQLite::OPEN_READWRITE,
                                            "settle database");
        FAIL() << "the open must fail while the file is held";
    } catch (const sql_data::orm::DatabaseError& error) {
        const std::string text = error.what();
        EXPECT_NE(text.find("cannot settle database '" + file_ +
                            "': the file is in use by another program ("),
                  std::string::npos)
            << text;
        try {
            std::rethrow_if_nested(error);
            FAIL() << "the system's error must be nested";
        } catch (const platform::FileInUseError& os_error) {
            EXPECT_EQ(os_error.code(), ERROR_SHARING_VIOLATION);
        }
    }
}

}  // namespace
