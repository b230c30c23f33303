// End to end: the payload stages of the unbundled installer, run from a copy of the build's
// program folder: tool files and the API executable, the application setup program, and where
// the payload and the migration resources are looked for.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "installer_copy.h"
#include "sandbox.h"
#include "sql_data/variants.h"

namespace {

namespace fs = std::filesystem;
using test_support::payload_tool_files;
using test_support::read_file;
using test_support::RunResult;
using test_support::write_file;

const std::string SOURCE_DIR = INSTALLER_SOURCE_DIR;
const std::string APP_NAME_SIMPLE(sql_data::APP_NAME_SIMPLE);
const std::string FAILURE_TITLE = "❌ Installation Failed";
const std::string SUCCESS_TITLE = "✅ Installation Completed Successfully";

// A sandbox with its own copy of the unbundled installer and its payload.
class PayloadSandbox {
  public:
    RunResult run(const std::string& working_directory = SOURCE_DIR) const {
        return sandbox.run(program, working_directory);
    }

    std::string installed(const std::string& name) const {
        return installation_folder + "/" + name;
    }

    std::string application_marker() const {
        return installed(APP_NAME_SIMPLE + "-APP/installed-by-standin-setup.txt");
    }

    // Every tool file as the payload has it, except `kept`, which still holds kept_contents.
    void expect_tools_installed(const std::string& kept = "",
                                const std::string& kept_contents = "") const {
        for (const std::string& name : payload_tool_files()) {
            if (name == kept) {
                EXPECT_EQ(read_file(installed(name)), kept_contents) << name;
            } else {
                EXPECT_EQ(read_file(installed(name)), read_file(payload + "/" + name)) << name;
            }
        }
    }

    test_support::Sandbox sandbox;
    const std::string payload = sandbox.path("payload");
    const std::string program = test_support::copy_unbundled_installer(payload);
    const std::string installation_folder = sandbox.program_files() + "/" + APP_NAME_SIMPLE;
};

TEST(PayloadRun, FirstInstallationThenReinstallationReplacesTheApiExecutable) {
    const PayloadSandbox box;
    const RunResult first = box.run();
    ASSERT_EQ(first.exit_status, 0) << first.out << first.err;
    EXPECT_NE(first.out.find("\nInstalling API ... Done!\n"), std::string::npos) << first.out;
    EXPECT_EQ(first.out.find("API already installed"), std::string::npos) << first.out;
    box.expect_tools_installed();
    const std::string app_folder = box.installed(APP_NAME_SIMPLE + "-APP");
    EXPECT_NE(read_file(box.application_marker()).find("\n/S\n/D=" + app_folder + "\n"),
              std::string::npos);

    write_file(box.installed("kelmapi.exe"), "an older API executable");
    write_file(box.installed("sqlite3.exe"),
               "an older tool that is much longer than the new one\n");
    const RunResult second = box.run();
    EXPECT_EQ(second.exit_status, 0) << second.out << second.err;
    EXPECT_NE(
        second.out.find("\nInstalling API ... \nAPI already installed, replacing ... Done!\n"),
        std::string::npos)
        << second.out;
    box.expect_tools_installed();
}

// An operator may start the unbundled installer from the product's folder, where its payload
// is the installed tools themselves: each is copied onto itself and must survive whole.
TEST(PayloadRun, StartedFromTheInstallationFolderItKeepsEveryToolFile) {
    test_support::Sandbox sandbox;
    const std::string installation_folder = sandbox.program_files() + "/" + APP_NAME_SIMPLE;
    const std::string program = test_support::copy_unbundled_installer(installation_folder);
    std::vector<std::string> contents_before;
    for (const std::string& name : payload_tool_files()) {
        contents_before.push_back(read_file(installation_folder + "/" + name));
        ASSERT_FALSE(contents_before.back().empty()) << name;
    }
    const RunResult result = sandbox.run(program, SOURCE_DIR);
    EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
    EXPECT_NE(
        result.out.find("\nInstalling API ... \nAPI already installed, replacing ... Done!\n"),
        std::string::npos)
        << result.out;
    for (std::size_t i = 0; i < payload_tool_files().size(); ++i) {
        const std::string& name = payload_tool_files()[i];
        EXPECT_EQ(read_file(installation_folder + "/" + name), contents_before[i]) << name;
    }
}

// A payload stage that fails is remembered, not fatal: the later stages run, the run fails.
TEST(PayloadRun, APayloadFailureLetsTheOtherStagesRunAndFailsTheRun) {
    struct FailureCase {
        const char* name;
        std::function<void(const std::string& payload)> break_payload;
        std::string console_text;
        std::string missing_tool;
        bool application_installed;
    };
    const std::vector<FailureCase> cases = {
        {"a missing tool file",
         [](const std::string& folder) { fs::remove(folder + "/sqldiff.exe"); },
         "\nError copying sqldiff.exe: ", "sqldiff.exe", true},
        {"a missing API executable",
         [](const std::string& folder) { fs::remove(folder + "/kelmapi.exe"); },
         "\nAPI already installed, replacing ... Error copying kelmapi.exe: ", "kelmapi.exe", true},
        {"a setup program that fails",
         [](const std::string& folder) { write_file(folder + "/standin-setup-exit-code", "1\n"); },
         "\nInstalling " + APP_NAME_SIMPLE + " ... Error installing application: ", "", false},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        const PayloadSandbox box;
        c.break_payload(box.payload);
        // A tool file that cannot be copied must not cost the one already installed.
        const std::string earlier_tool = "the earlier installation's tool\n";
        if (!c.missing_tool.empty()) {
            write_file(box.installed(c.missing_tool), earlier_tool);
        }
        const RunResult result = box.run();
        EXPECT_EQ(result.exit_status, 1) << result.out << result.err;
        const auto error_at = result.out.find(c.console_text);
        ASSERT_NE(error_at, std::string::npos) << result.out;
        if (!c.missing_tool.empty()) {
            // The platform's reason names the file it could not copy.
            const std::string rest_of_line =
                result.out.substr(error_at, result.out.find('\n', error_at + 1) - error_at);
            EXPECT_NE(rest_of_line.find(box.payload + "/" + c.missing_tool), std::string::npos)
                << rest_of_line;
        }
        EXPECT_NE(result.out.find("\nInstalling Database ..."), std::string::npos) << result.out;
        EXPECT_NE(result.err.find(FAILURE_TITLE), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find(SUCCESS_TITLE), std::string::npos) << result.err;
        box.expect_tools_installed(c.missing_tool, earlier_tool);
        EXPECT_EQ(fs::exists(box.application_marker()), c.application_installed);
    }
}

// Unbundled, the payload lies beside the program wherever it is started from, but the migration
// resources are taken from the working directory.
TEST(PayloadRun, StartedElsewhereItFindsItsToolsButNotTheMigrationConfiguration) {
    const PayloadSandbox box;
    const std::string elsewhere = box.sandbox.path("elsewhere");
    fs::create_directories(elsewhere);
    const RunResult result = box.run(elsewhere);
    EXPECT_EQ(result.exit_status, 1) << result.out << result.err;
    box.expect_tools_installed();
    EXPECT_TRUE(fs::exists(box.application_marker()));
    const auto database_stage = result.out.find("\nInstalling Database ...");
    ASSERT_NE(database_stage, std::string::npos) << result.out;
    EXPECT_NE(result.out.find("'" + elsewhere + "/alembic.ini'", database_stage), std::string::npos)
        << result.out;
    EXPECT_NE(result.err.find(FAILURE_TITLE), std::string::npos) << result.err;
}

}  // namespace
