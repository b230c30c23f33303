// Stopping the product's processes: matching, sparing, per-process failures and the listing.
#include <gtest/gtest.h>

#include "installer_fixture.h"
#include "platform/errors.h"
#include "sql_data/variants.h"

namespace {

using test_support::InstallerTest;

using ProcessShutdownTest = InstallerTest;

TEST_F(ProcessShutdownTest, StopsMatchingProcessesInListingOrderAndSparesTheRest) {
    const std::string product = std::string(sql_data::PROCESS_NAME);
    platform.processes = {
        {10, "explorer.exe"},
        {11, product + "-helper.exe"},
        {12, std::nullopt},
        {13, "KELMAPI.EXE"},
        {14, ""},
        {platform.own_pid, std::string(sql_data::APP_FILE)},
        {15, std::string(sql_data::APP_FILE)},
        {16, "notkelmap.exe"},
    };
    installer()._cleanup_processes();
    EXPECT_EQ(platform.console, "Killing process " + product +
                                    "-helper.exe (PID: 11) ... Done!\n"
                                    "Killing process " +
                                    std::string(sql_data::APP_FILE) +
                                    " (PID: 15) ... Done!\n"
                                    "Killing process KELMAPI.EXE (PID: 13) ... Done!\n");
    EXPECT_EQ(platform.listings, 2) << "each pass takes a listing of its own";
    EXPECT_EQ(platform.events,
              (std::vector<std::string>{"terminate 11", "wait 11 5", "terminate 15", "wait 15 5",
                                        "terminate 13", "wait 13 5"}));
}

TEST_F(ProcessShutdownTest, AProcessMatchingBothFragmentsIsStoppedOnceByTheFirstPass) {
    platform.processes = {{20, std::string(sql_data::PROCESS_NAME) + "-kelmapi"}};
    installer()._cleanup_processes();
    EXPECT_EQ(platform.events, (std::vector<std::string>{"terminate 20", "wait 20 5"}));
}

TEST_F(ProcessShutdownTest, APerProcessFailureIsOneLineAndTheNextProcessIsStillHandled) {
    platform.processes = {{30, "kelmapi.exe"}, {31, "kelmapi-worker.exe"}, {32, "kelmapi-old.exe"}};
    platform.survivors = {30};
    platform.terminate_errors[31] = "cannot terminate process 31: Operation not permitted";
    installer()._kill_processes_by_name("kelmapi");
    EXPECT_EQ(
        platform.console,
        "Killing process kelmapi.exe (PID: 30) ... Failed to kill kelmapi.exe: process 30 is still "
        "running after 5 seconds\n"
        "Killing process kelmapi-worker.exe (PID: 31) ... Failed to kill kelmapi-worker.exe: "
        "cannot "
        "terminate process 31: Operation not permitted\n"
        "Killing process kelmapi-old.exe (PID: 32) ... Done!\n");
    EXPECT_FALSE(installer().installation_failed);
}

TEST_F(ProcessShutdownTest, NoMatchPrintsNothing) {
    platform.processes = {{40, "bash"}, {41, "sqlite3"}};
    installer()._cleanup_processes();
    EXPECT_EQ(platform.console, "");
}

TEST_F(ProcessShutdownTest, AFailingListingReachesTheCatchAllBeforeAnyComponentStage) {
    platform.listing_error = "cannot list processes in '/proc': Permission denied";
    EXPECT_FALSE(installer().run_installation());
    EXPECT_EQ(platform.console,
              banner() +
                  "Unexpected error during installation: cannot list processes in "
                  "'/proc': Permission denied\n"
                  "Log file: " +
                  platform.temp + "/install-20261217-093015.log\n");
    EXPECT_FALSE(platform.exists(installer().installation_folder));
    ASSERT_EQ(platform.notices.size(), 1u);
    EXPECT_EQ(platform.notices[0].title, "❌ Installation Failed");
}

}  // namespace
