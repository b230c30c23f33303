// Running the product's setup program: the location notice, the arguments, its failures, and in
// a bundled run the check against the bundle's manifest under a deny-write handle held until the
// program has run.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "bundle/sha256.h"
#include "installer_fixture.h"
#include "sql_data/variants.h"

namespace {

using test_support::InstallerTest;

// Fixture that derives the expected install folder and console announcement once, so every test
// compares against the same strings.
class ApplicationSetupTest : public InstallerTest {
  protected:
    // Program-files folder, then the simple app name, then a folder named after it with "-APP".
    // The same path appears in the location notice and in the /D= argument.
    std::string application_folder() {
        const std::string app = std::string(sql_data::APP_NAME_SIMPLE);
        return platform.program_files + "/" + app + "/" + app + "-APP";
    }
    // This text is printed before the outcome is known. Success appends "Done!\n" to the same line
    // and failure appends the error.
    std::string announcement() {
        return "Installing " + std::string(sql_data::APP_NAME_SIMPLE) + " ... ";
    }
};

// Hex SHA-256 of the given text, used to build both the recorded and the actual digests expected
// in the mismatch message.
std::string sha256_hex(const std::string& contents) {
    bundle::Sha256 digest;
    digest.update(contents);
    return bundle::to_hex(digest.finish());
}

// Non-bundled run: the location notice comes before the launch, and the arguments are /S followed
// by /D=<application folder>.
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
    // The event order pins the steps: a one-second pause, the notice, the launch, then a
    // half-second pause.
    EXPECT_EQ(platform.events,
              (std::vector<std::string>{"sleep 1", "notice 📍 Installation Location Information",
                                        "run " + platform.launches[0].program, "sleep 0.5"}));
    EXPECT_FALSE(installer().installation_failed);
}

// Two failure paths, a nonzero exit status and a start error. Both finish the open announcement
// line with the error and leave installation_failed set.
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
        // The fixture's platform is shared across cases, so console and notices are cleared.
        // exit_code and start_error are overwritten on every pass.
        platform.console.clear();
        platform.notices.clear();
        // The second case keeps exit code 0 with a start error, so the expected message shows the
        // start error is what gets reported.
        platform.exit_code = test.exit_code;
        platform.start_error = test.start_error;
        installer()._install_application();
        EXPECT_EQ(platform.console,
                  announcement() + "Error installing application: " + test.expected_error + "\n");
        EXPECT_EQ(platform.notices.size(), 1u) << "the location notice still comes first";
        EXPECT_TRUE(installer().installation_failed);
    }
}

// With a bundled payload the setup program is opened denying writes before it runs and closed only
// after it ends. Its bytes therefore cannot change between the check and the launch.
TEST_F(ApplicationSetupTest, ABundledRunStartsTheCheckedSetupProgramWhileHoldingIt) {
    const std::string app_file(sql_data::APP_FILE);
    write_payload_file(app_file);
    installer::ApplicationInstaller bundled(
        platform, test_support::TEST_MASTER_PIN, test_support::TEST_KDF_SALT,
        test_support::installer_registry(), bundled_payload({app_file}));
    bundled._install_application();
    const std::string setup = platform.root("payload/" + app_file);
    EXPECT_EQ(platform.console, announcement() + "Done!\n");
    // The open and close events bracket the run event inside the same pauses as the non-bundled
    // run.
    EXPECT_EQ(platform.events,
              (std::vector<std::string>{"sleep 1", "notice 📍 Installation Location Information",
                                        "open denying writes " + setup, "run " + setup,
                                        "close " + setup, "sleep 0.5"}));
    EXPECT_FALSE(bundled.installation_failed);
}

// Goes the way of a setup program that fails: the open line ends with the error, nothing is
// started, the run goes on.
TEST_F(ApplicationSetupTest, ABundledSetupProgramThatIsNotTheOneBuiltIsNotStarted) {
    const std::string app_file(sql_data::APP_FILE);
    const std::string built = "stand-in " + app_file;
    struct Case {
        const char* name;
        std::optional<std::string> contents;  // nothing: the file is gone
        bool recorded;
        std::string expected_error;  // after "cannot <operation> '<setup program>': "
    };
    // Three ways the check fails: contents differ from the recorded digest, the manifest has no
    // entry, or the entry exists but the file does not. The last case fails at open rather than at
    // start.
    const Case cases[] = {
        {"swapped contents", "another program", true,
         "start: its contents are not the ones the bundle was built with (SHA-256 " +
             sha256_hex("another program") + ", recorded " + sha256_hex(built) + ")"},
        {"not in the bundle", built, false, "start: the bundle was built without it"},
        {"missing from the unpack folder", std::nullopt, true, "open: No such file or directory"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Each case gets its own platform and a hand-built payload, so the manifest entry can be
        // left out.
        test_support::FakePlatform fresh;
        const std::string setup = fresh.root("payload/" + app_file);
        bundle::BundledPayload payload{fresh.root("payload"), {}};
        if (test.recorded) {
            payload.manifest.add(app_file, *bundle::digest_from_hex(sha256_hex(built)));
        }
        if (test.contents) {
            test_support::write_file(setup, *test.contents);
        }
        installer::ApplicationInstaller subject(fresh, test_support::TEST_MASTER_PIN,
                                                test_support::TEST_KDF_SALT,
                                                test_support::installer_registry(), payload);
        subject._install_application();
        // expected_error holds "<operation>: <reason>". Splitting at the first colon puts the
        // quoted setup path between the two parts, e.g. "start" + " '<setup>'" + ": the bundle was
        // built without it".
        const std::size_t colon = test.expected_error.find(':');
        EXPECT_EQ(fresh.console, announcement() + "Error installing application: cannot " +
                                     test.expected_error.substr(0, colon) + " '" + setup + "'" +
                                     test.expected_error.substr(colon) + "\n");
        // No failing case may reach a launch.
        EXPECT_TRUE(fresh.launches.empty());
        EXPECT_EQ(fresh.notices.size(), 1u) << "the location notice still comes first";
        EXPECT_TRUE(subject.installation_failed);
    }
}

}  // namespace
