// The run sequence and its outcomes: success, a remembered failure, an aborting stage, and a
// constructor that fails before the banner.
#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>

#include <string>
#include <utility>

#include "encryption/data_encryptor.h"
#include "installer_fixture.h"
#include "member_database.h"
#include "sql_data/variants.h"

namespace {

using test_support::InstallerTest;

class RunInstallationTest : public InstallerTest {
  protected:
    std::string components_transcript() {
        return "Installing API ... Done!\nInstalling " + std::string(sql_data::APP_NAME_SIMPLE) +
               " ... Done!\n"
               "Installing Database ...\n"
               "   No database found to check encryption status.\n"
               "The alembic_version table does not exist, applying all migrations.\n"
               "   Migrating Database...\n"
               "   Checking reset pin in database...\n"
               "Done!\n";
    }
};

TEST_F(RunInstallationTest, EveryStageSucceeds) {
    EXPECT_TRUE(installer().run_installation());
    EXPECT_FALSE(installer().installation_failed);
    EXPECT_EQ(platform.console, banner() + components_transcript() +
                                    "Log file: " + installer().temp_files_folder +
                                    "/logs/install-20261217-093015.log\n");
    ASSERT_EQ(platform.notices.size(), 3u);
    EXPECT_EQ(platform.notices[0].title, "📍 Installation Location Information");
    EXPECT_EQ(platform.notices[1].title, "🔑 CRITICAL: Admin Reset PIN Generated");
    EXPECT_EQ(platform.notices[2].title, "✅ Installation Completed Successfully");
    EXPECT_TRUE(std::filesystem::is_directory(installer().installation_folder));
    EXPECT_TRUE(std::filesystem::is_directory(installer().temp_files_folder));
}

// The data folder, its logs, Documents and the older installation's folder are the user's: every
// file operation there (quarantine, handover, backup, log, folder removal) acts as the user.
TEST_F(RunInstallationTest, EveryFileOperationInTheUsersFoldersActsAsTheUser) {
    // An older installation's database as a first run left it, and an unencrypted live one.
    ASSERT_TRUE(installer().run_installation()) << platform.console;
    const std::string data = installer().temp_files_folder;
    const std::string old = installer().old_files_folder;
    std::filesystem::create_directories(old);
    std::filesystem::rename(data + "/database.db", old + "/database.db");
    test_support::write_file(data + "/database.db", test_support::database_bytes("live", false));
    platform.console.clear();
    platform.reached_with_full_rights.clear();

    installer::ApplicationInstaller upgrade(platform, test_support::TEST_MASTER_PIN,
                                            test_support::TEST_KDF_SALT,
                                            test_support::installer_registry());
    EXPECT_TRUE(upgrade.run_installation()) << platform.console;
    EXPECT_NE(platform.console.find("Moving current DB to Documents"), std::string::npos);
    EXPECT_NE(platform.console.find("Removing old folder: " + old), std::string::npos);
    EXPECT_EQ(platform.reached_with_full_rights, std::vector<std::string>{});
}

TEST_F(RunInstallationTest, ARememberedFailureLetsLaterStagesRunAndEndsInFailure) {
    std::filesystem::remove(platform.root("payload/sqldiff.exe"));
    EXPECT_FALSE(installer().run_installation());
    EXPECT_NE(platform.console.find("Error copying sqldiff.exe: "), std::string::npos);
    EXPECT_EQ(platform.launches.size(), 1u) << "the setup program still runs";
    EXPECT_NE(platform.console.find("Installing Database ...\n"), std::string::npos)
        << "so does the database stage";
    EXPECT_EQ(platform.notices.back().title, "❌ Installation Failed");
}

TEST_F(RunInstallationTest, AFolderThatCannotBeCreatedAbortsTheComponentStages) {
    platform.inject_fault(
        test_support::FakeOperation::create_directories, std::string(sql_data::APP_NAME_SIMPLE),
        "cannot create folder 'X': Permission denied", test_support::FaultKind::access_denied);
    EXPECT_FALSE(installer().run_installation());
    EXPECT_EQ(platform.console,
              banner() +
                  "Unexpected error during installation: Component installation failed: "
                  "cannot create folder 'X': Permission denied\n"
                  "Log file: " +
                  platform.temp + "/install-20261217-093015.log\n");
    EXPECT_TRUE(installer().installation_failed);
    EXPECT_TRUE(platform.launches.empty());
    EXPECT_FALSE(std::filesystem::exists(installer().installation_folder));
    ASSERT_EQ(platform.notices.size(), 1u);
    EXPECT_EQ(platform.notices[0].title, "❌ Installation Failed");
}

// As in a service session: no notice can be shown. The others reach the console's error stream;
// the reset PIN reaches nothing, and the run fails with nothing stored.
TEST_F(RunInstallationTest, WithoutADesktopTheRunFailsAndTheResetPinIsNeitherStoredNorPrinted) {
    const std::string pin_title = "🔑 CRITICAL: Admin Reset PIN Generated";
    platform.unshowable_notices = {"📍 Installation Location Information", pin_title,
                                   "❌ Installation Failed"};
    platform.random_values = {48213907};
    EXPECT_FALSE(installer().run_installation());
    EXPECT_TRUE(installer().installation_failed);
    EXPECT_NE(platform.console.find("   Checking reset pin in database...\n"
                                    "   Error showing the reset PIN: cannot show the notice '" +
                                    pin_title +
                                    "': No desktop to show it on.\n"
                                    "   The reset PIN could not be shown, so none was stored. Run "
                                    "the installer from the desktop to get one.\n"),
              std::string::npos)
        << platform.console;
    EXPECT_NE(platform.notice_fallback.find("Click OK to continue..."), std::string::npos);
    EXPECT_NE(platform.notice_fallback.find("Click OK to close the installer."), std::string::npos);
    EXPECT_EQ(platform.events.back(), "notice not shown ❌ Installation Failed");
    const std::string log = test_support::read_file(installer().temp_files_folder +
                                                    "/logs/install-20261217-093015.log");
    EXPECT_NE(log.find("[outcome] failure, exit status 1"), std::string::npos);
    EXPECT_NE(log.find("Reset PIN: ********"), std::string::npos);
    for (const auto& [where, text] :
         {std::pair<std::string, std::string>{"console", platform.console},
          {"notice fallback", platform.notice_fallback},
          {"log", log}}) {
        EXPECT_EQ(text.find("48213907"), std::string::npos) << "the PIN is in the " << where;
    }
    SQLite::Database db(installer().temp_files_folder + "/database.db");
    EXPECT_EQ(db.execAndGet("SELECT count(*) FROM core_software").getInt(), 0);
}

TEST_F(RunInstallationTest, AnEmptyMasterPinStopsConstructionBeforeTheBanner) {
    try {
        installer::ApplicationInstaller subject(platform, "", test_support::TEST_KDF_SALT,
                                                test_support::installer_registry());
        FAIL() << "construction should fail";
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "Master PIN not found");
    }
    EXPECT_EQ(platform.console, "");
}

TEST_F(RunInstallationTest, PayloadIsFoundBesideTheProgramAndResourcesInTheWorkingDirectory) {
    EXPECT_EQ(installer().source_dir, platform.root("payload"));
    EXPECT_EQ(installer()._get_installer_path(),
              platform.root("payload/" + std::string(sql_data::APP_FILE)));
    EXPECT_EQ(installer()._get_resource_path("alembic.ini"),
              std::string(INSTALLER_SOURCE_DIR) + "/alembic.ini");
}

TEST_F(RunInstallationTest, ABundledRunFindsEverythingInTheUnpackFolder) {
    installer::ApplicationInstaller bundled(
        platform, test_support::TEST_MASTER_PIN, test_support::TEST_KDF_SALT,
        test_support::installer_registry(), bundle::BundledPayload{"/tmp/unpacked", {}});
    EXPECT_EQ(bundled.source_dir, "/tmp/unpacked");
    EXPECT_EQ(bundled._get_installer_path(), "/tmp/unpacked/" + std::string(sql_data::APP_FILE));
    EXPECT_EQ(bundled._get_resource_path("alembic"), "/tmp/unpacked/alembic");
}

}  // namespace
