// Running the product's setup program: the location notice, the arguments, and its failures.
#include <gtest/gtest.h>

#include "installer_fixture.h"
#include "sql_data/variants.h"

namespace {

using test_support::InstallerTest;

class ApplicationSetupTest : public InstallerTest {
  protected:
    std::string application_folder() {
        const std::string app = std::string(sql_data::APP_NAME_SIMPLE);
        return platform.program_files + "/" + app + "/" + app + "-APP";
    }
    std::string announcement() {
        return "Installing " + std::string(sql_data::APP_NAME_SIMPLE) + " ... ";
    }
};

TEST_F(ApplicationSetupTest, ShowsTheLocationThenRunsTheSetupProgramSilently) {
    installer()._install_application();
    EXPECT_EQ(platform.console, announcement() + "Done!\n");
    ASSERT_EQ(platform.notices.size(), 1u);
    EXPECT_EQ(platform.notices[0].title, "📍 Installation Location Information");
    const std::vector<std::string> expected_lines{
        "The main application will be installed to:",
        application_folder(),
        "",
        "WHAT HAPPENS NEXT:",
        "• Application files will be copied to this folder",
        "• A desktop shortcut will be created",
        "• Installation will proceed automatically",
        "",
        "Click OK to continue...",
    };
    EXPECT_EQ(platform.notices[0].lines, expected_lines);
    ASSERT_EQ(platform.launches.size(), 1u);
    EXPECT_EQ(platform.launches[0].program,
              platform.root("payload/" + std::string(sql_data::APP_FILE)));
    EXPECT_EQ(platform.launches[0].arguments,
              (std::vector<std::string>{"/S", "/D=" + application_folder()}));
    EXPECT_EQ(platform.events,
              (std::vector<std::string>{"sleep 1", "notice 📍 Installation Location Information",
                                        "run " + platform.launches[0].program, "sleep 0.5"}));
    EXPECT_FALSE(installer().installation_failed);
}

TEST_F(ApplicationSetupTest, FailuresEndTheOpenLineAndAreRemembered) {
    struct Case {
        const char* name;
        int exit_code;
        std::optional<std::string> start_error;
        std::string expected_error;
    };
    const std::string setup = platform.root("payload/" + std::string(sql_data::APP_FILE));
    const Case cases[] = {
        {"exit status 1", 1, std::nullopt,
         "setup program '" + setup + "' ended with exit status 1"},
        {"cannot start", 0, "cannot start '" + setup + "': No such file or directory",
         "cannot start '" + setup + "': No such file or directory"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        platform.console.clear();
        platform.notices.clear();
        platform.exit_code = test.exit_code;
        platform.start_error = test.start_error;
        installer()._install_application();
        EXPECT_EQ(platform.console,
                  announcement() + "Error installing application: " + test.expected_error + "\n");
        EXPECT_EQ(platform.notices.size(), 1u) << "the location notice still comes first";
        EXPECT_TRUE(installer().installation_failed);
    }
}

}  // namespace
