// The first step of every run: the installer guard taken, or, when another installer holds it,
// one notice and nothing else.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "installer/acquire_installer_guard.h"
#include "sql_data/variants.h"

namespace {

using test_support::FakePlatform;

// Table-driven over a free guard and a guard held elsewhere. In both cases the only allowed
// effects are the guard event and, when held, one notice: nothing printed, no process listing, no
// file or folder under the fake root.
TEST(AcquireInstallerGuard, TakesTheGuardOrTellsTheOperatorAndDoesNothingElse) {
    // The event the fake platform records when the guard named after the simple app name plus
    // "-Installer" is requested. Both cases expect it first, since the attempt is made before its
    // outcome is known.
    const std::string guard_event =
        "installer guard " + std::string(sql_data::APP_NAME_SIMPLE) + "-Installer";
    const std::string title = "⚠️ Installation Already Running";
    struct Case {
        const char* name;
        bool held_elsewhere;
        bool guard_expected;
        std::vector<std::string> events;
        std::vector<std::string> notice_titles;
    };
    const std::vector<Case> cases = {
        {"free", false, true, {guard_event}, {}},
        {"held by another installer", true, false, {guard_event, "notice " + title}, {title}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakePlatform platform;
        platform.installer_guard_held_elsewhere = c.held_elsewhere;

        const auto guard = installer::acquire_installer_guard(platform);

        // A null guard is how the held case reaches the caller; a non-null one is the taken guard.
        EXPECT_EQ(guard != nullptr, c.guard_expected);
        EXPECT_EQ(platform.events, c.events);
        std::vector<std::string> titles;
        for (const auto& notice : platform.notices) {
            titles.push_back(notice.title);
        }
        EXPECT_EQ(titles, c.notice_titles);
        EXPECT_EQ(platform.console, "");
        EXPECT_EQ(platform.listings, 0);
        EXPECT_TRUE(std::filesystem::is_empty(platform.root())) << "no file or folder made";
    }
}

// Pins the exact wording of the single notice, including its empty separator line. The returned
// guard is discarded because only the notice is checked here.
TEST(AcquireInstallerGuard, TheNoticeSaysAnotherInstallationIsInProgressAndWhatToDo) {
    FakePlatform platform;
    platform.installer_guard_held_elsewhere = true;
    installer::acquire_installer_guard(platform);
    ASSERT_EQ(platform.notices.size(), 1u);
    EXPECT_EQ(platform.notices[0].lines,
              (std::vector<std::string>{
                  "Another installation of " + std::string(sql_data::APP_NAME) +
                      " is already in progress on this computer.",
                  "",
                  "Please wait until it finishes, then run this installer again if still needed.",
              }));
}

}  // namespace
