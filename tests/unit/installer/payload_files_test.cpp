// Installing the payload tool files: first installation, replacement, per-file failures that
// keep the installed files, and a payload that is the installed files themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "installer_fixture.h"

namespace {

using test_support::InstallerTest;
using test_support::read_file;
using test_support::write_file;

// The names in a folder, sorted.
std::vector<std::string> file_names_in(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class PayloadFilesTest : public InstallerTest {
  protected:
    PayloadFilesTest() { installer()._create_directories(); }

    std::string installed(const std::string& name) {
        return read_file(installer().installation_folder + "/" + name);
    }
};

TEST_F(PayloadFilesTest, FirstInstallationPrintsOnlyTheApiStep) {
    installer()._install_files();
    EXPECT_EQ(platform.console, "Installing API ... Done!\n");
    EXPECT_EQ(platform.events, (std::vector<std::string>{"sleep 1", "sleep 0.5"}));
    for (const auto& name : installer().files_to_copy) {
        EXPECT_EQ(installed(name), "stand-in " + name);
    }
    EXPECT_FALSE(installer().installation_failed);
}

TEST_F(PayloadFilesTest, ReinstallationReplacesTheApiOnTwoLinesAndOverwritesToolsSilently) {
    for (const auto& name : installer().files_to_copy) {
        write_file(installer().installation_folder + "/" + name,
                   "an older, longer release of " + name);
    }
    installer()._install_files();
    EXPECT_EQ(platform.console,
              "Installing API ... \nAPI already installed, replacing ... Done!\n");
    for (const auto& name : installer().files_to_copy) {
        EXPECT_EQ(installed(name), "stand-in " + name) << name;
    }
}

TEST_F(PayloadFilesTest, AMissingToolIsReportedAndTheOthersAreStillInstalled) {
    std::filesystem::remove(platform.root("payload/sqldiff.exe"));
    installer()._install_files();
    const std::string source = platform.root("payload/sqldiff.exe");
    const std::string target = installer().installation_folder + "/sqldiff.exe";
    EXPECT_EQ(platform.console, "Error copying sqldiff.exe: cannot copy '" + source + "' to '" +
                                    target +
                                    "': No such file or directory\nInstalling API ... Done!\n");
    EXPECT_TRUE(installer().installation_failed);
    EXPECT_EQ(installed("kelmapi.exe"), "stand-in kelmapi.exe");
    EXPECT_EQ(installed("PDFtoPrinter.exe"), "stand-in PDFtoPrinter.exe");
}

TEST_F(PayloadFilesTest, ApiFailuresContinueTheOpenLineAndKeepTheInstalledApi) {
    struct Case {
        const char* name;
        bool installed_before;
        const char* operation;
        const char* expected_console;
    };
    const Case cases[] = {
        {"old copy in use", true, "replace_file",
         "Installing API ... \nAPI already installed, replacing ... Error copying kelmapi.exe: in "
         "use\n"},
        {"new copy cannot be staged", true, "copy_to_new_file",
         "Installing API ... \nAPI already installed, replacing ... Error copying kelmapi.exe: in "
         "use\n"},
        {"new copy fails", false, "copy_to_new_file",
         "Installing API ... Error copying kelmapi.exe: in use\n"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        test_support::FakePlatform fresh;
        installer::ApplicationInstaller subject(fresh, test_support::TEST_MASTER_PIN,
                                                test_support::TEST_KDF_SALT,
                                                test_support::installer_registry());
        subject.files_to_copy = {"kelmapi.exe"};
        write_file(fresh.root("payload/kelmapi.exe"), "new api");
        subject._create_directories();
        if (test.installed_before) {
            write_file(subject.installation_folder + "/kelmapi.exe", "old api");
        }
        fresh.inject_fault(test.operation, "kelmapi.exe", "in use", true);
        subject._install_files();
        EXPECT_EQ(fresh.console, test.expected_console);
        EXPECT_TRUE(subject.installation_failed);
        if (test.installed_before) {
            EXPECT_EQ(read_file(subject.installation_folder + "/kelmapi.exe"), "old api");
        }
        EXPECT_EQ(file_names_in(subject.installation_folder),
                  test.installed_before ? std::vector<std::string>{"kelmapi.exe"}
                                        : std::vector<std::string>{})
            << "no staging file is left behind";
    }
}

TEST_F(PayloadFilesTest, AnApiMissingFromThePayloadLeavesTheInstalledOneInPlace) {
    write_file(installer().installation_folder + "/kelmapi.exe", "old api");
    std::filesystem::remove(platform.root("payload/kelmapi.exe"));
    installer().files_to_copy = {"kelmapi.exe"};
    installer()._install_files();
    const std::string source = platform.root("payload/kelmapi.exe");
    const std::string staged = installer().installation_folder + "/kelmapi.exe.new";
    EXPECT_EQ(platform.console,
              "Installing API ... \nAPI already installed, replacing ... Error copying "
              "kelmapi.exe: cannot copy '" +
                  source + "' to '" + staged + "': No such file or directory\n");
    EXPECT_TRUE(installer().installation_failed);
    EXPECT_EQ(installed("kelmapi.exe"), "old api");
    EXPECT_EQ(file_names_in(installer().installation_folder),
              std::vector<std::string>{"kelmapi.exe"});
}

// Started from the product's folder, the installer finds its payload there: every file is
// copied onto itself and must come out as it went in.
TEST_F(PayloadFilesTest, StartedFromTheProductFolderItKeepsEveryInstalledFile) {
    installer().source_dir = installer().installation_folder;
    for (const auto& name : installer().files_to_copy) {
        write_file(installer().installation_folder + "/" + name, "installed " + name);
    }
    installer()._install_files();
    EXPECT_EQ(platform.console,
              "Installing API ... \nAPI already installed, replacing ... Done!\n");
    EXPECT_FALSE(installer().installation_failed);
    for (const auto& name : installer().files_to_copy) {
        EXPECT_EQ(installed(name), "installed " + name) << name;
    }
    std::vector<std::string> expected_names = installer().files_to_copy;
    std::sort(expected_names.begin(), expected_names.end());
    EXPECT_EQ(file_names_in(installer().installation_folder), expected_names);
}

TEST_F(PayloadFilesTest, OnlyTheExactApiNameGetsTheApiStep) {
    write_payload_file("KELMAPI.EXE");
    installer().files_to_copy = {"KELMAPI.EXE"};
    installer()._install_files();
    EXPECT_EQ(platform.console, "");
    EXPECT_EQ(installed("KELMAPI.EXE"), "stand-in KELMAPI.EXE");
}

}  // namespace
