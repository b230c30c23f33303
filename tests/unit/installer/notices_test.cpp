// The notice operation and the exact texts of the welcome banner and closing notices.
#include <gtest/gtest.h>

#include "installer_fixture.h"
#include "sql_data/variants.h"

namespace {

using test_support::InstallerTest;

using NoticesTest = InstallerTest;

TEST_F(NoticesTest, LinesAreJoinedWithoutATrailingLineBreak) {
    // The lines are joined with "\n" only between entries, so four entries give three breaks:
    // "first" + "\n" + "" + "\n" + "last" + "\n" + "". The empty third entry makes the blank line,
    // and the empty last entry is what leaves the text ending in "\n".
    installer()._show_manual_action_required("Title", {"first", "", "last", ""});
    ASSERT_EQ(platform.notices.size(), 1u);
    EXPECT_EQ(platform.notices[0].title, "Title");
    EXPECT_EQ(platform.notices[0].text, "first\n\nlast\n");
    // With a single entry there is no separator, so the text is that entry unchanged.
    installer()._show_manual_action_required("Title", {"only"});
    EXPECT_EQ(platform.notices[1].text, "only");
}

TEST_F(NoticesTest, WelcomeWritesTheBannerAndThisYearsTitleLineThenPauses) {
    // The year on the title line comes from the fake platform's local clock, so fixing it here
    // makes the expected line exact.
    platform.now_local.year = 2031;
    installer()._display_welcome();
    std::string expected;
    // Unlike the joined notice text, every banner line, the last included, ends with its own "\n".
    for (const auto line : sql_data::ASCII_ART) {
        expected += std::string(line) + "\n";
    }
    expected += std::string(sql_data::APP_NAME) + " Installer © 2031\n";
    EXPECT_EQ(platform.console, expected);
    // The welcome ends with one recorded one-second pause and no other platform event.
    EXPECT_EQ(platform.events, std::vector<std::string>{"sleep 1"});
}

TEST_F(NoticesTest, SuccessNoticeNamesTheFoldersComputedAtStart) {
    installer()._display_success();
    ASSERT_EQ(platform.notices.size(), 1u);
    // The application path nests the simple name twice, folder then file with an "-APP" suffix,
    // under the platform's program_files. The database path sits under app_data.
    const std::string app = std::string(sql_data::APP_NAME_SIMPLE);
    EXPECT_EQ(platform.notices[0].title, "✅ Installation Completed Successfully");
    const std::vector<std::string> expected{
        std::string(sql_data::APP_NAME) + " has been installed successfully!",
        "",
        "WHAT'S INSTALLED:",
        "• Application: " + platform.program_files + "/" + app + "/" + app + "-APP",
        "• Database: " + platform.app_data + "/Kelmtemp/database.db",
        "• Desktop shortcut created",
        "",
        "NEXT STEPS:",
        "• Launch the application from your desktop shortcut",
        "• If this is your first time, the application will prompt you to set up the admin account "
        "password",
        "• After creating the admin account, you can add additional users as needed",
        "• Do not forget to set up your operator settings (as \"admin\")!",
        "• Log in as a regular user to start using the application and access user-specific "
        "features, like database access",
        "",
        "Click OK to close the installer.",
    };
    // The lines are compared as a list, before any joining, so blank entries must match one for
    // one.
    EXPECT_EQ(platform.notices[0].lines, expected);
}

TEST_F(NoticesTest, FailureNoticeText) {
    installer()._display_failure();
    ASSERT_EQ(platform.notices.size(), 1u);
    // The failure notice holds only fixed text, with no paths or names taken from the platform.
    EXPECT_EQ(platform.notices[0].title, "❌ Installation Failed");
    const std::vector<std::string> expected{
        "The installation could not be completed.",
        "",
        "TROUBLESHOOTING STEPS:",
        "1. Check the console window for error details",
        "2. Ensure you're running as Administrator",
        "3. Close any running instances of the application",
        "4. Try running the installer again",
        "",
        "STILL HAVING PROBLEMS?",
        "• Contact technical support",
        "• Include any error messages you saw",
        "",
        "Click OK to close the installer.",
    };
    EXPECT_EQ(platform.notices[0].lines, expected);
}

}  // namespace
