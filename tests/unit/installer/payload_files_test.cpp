// Installing the payload tool files: first installation, replacement, per-file failures that
// keep the installed files, a payload that is the installed files themselves, and in a bundled
// run each file checked against the bundle's manifest under a deny-write handle held across its
// copy.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "bundle/sha256.h"
#include "installer_fixture.h"

namespace {

using test_support::InstallerTest;
using test_support::read_file;
using test_support::write_file;

// Hashes the contents with the bundle's own SHA-256 and returns lowercase-free-form hex as to_hex
// gives it. Manifests are built from this, and so are the digests expected in refusal messages.
std::string sha256_hex(const std::string& contents) {
    bundle::Sha256 digest;
    digest.update(contents);
    return bundle::to_hex(digest.finish());
}

// The names in a folder, sorted.
std::vector<std::string> file_names_in(const std::string& folder) {
    // Directory iteration order is unspecified, so the names are sorted before they are compared
    // with sorted expectations.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class PayloadFilesTest : public InstallerTest {
  protected:
    // The folders must exist before any test copies into installation_folder, so each test starts
    // after _create_directories.
    PayloadFilesTest() { installer()._create_directories(); }

    std::string installed(const std::string& name) {
        return read_file(installer().installation_folder + "/" + name);
    }
};

// Only kelmapi.exe prints a line; the other tools print nothing when they succeed. The one-second
// and half-second pauses come before and after the API copy, as the bundled test's event order
// shows.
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
        // The old contents are longer than the new, so a copy that kept trailing bytes would fail
        // the comparison below.
        write_file(installer().installation_folder + "/" + name,
                   "an older, longer release of " + name);
    }
    installer()._install_files();
    // An API already present ends the first line and starts a second that announces the
    // replacement, still left open until "Done!".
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
    // The sqldiff.exe error comes before the API line, so that tool is handled earlier in
    // files_to_copy. The message names source and target and ends with the OS reason.
    EXPECT_EQ(platform.console, "Error copying sqldiff.exe: cannot copy '" + source + "' to '" +
                                    target +
                                    "': No such file or directory\nInstalling API ... Done!\n");
    // One failed file sets installation_failed, but the loop goes on and the other files are still
    // installed.
    EXPECT_TRUE(installer().installation_failed);
    EXPECT_EQ(installed("kelmapi.exe"), "stand-in kelmapi.exe");
    EXPECT_EQ(installed("PDFtoPrinter.exe"), "stand-in PDFtoPrinter.exe");
}

TEST_F(PayloadFilesTest, ApiFailuresContinueTheOpenLineAndKeepTheInstalledApi) {
    // Each case picks whether an API was installed before and which platform operation fails for
    // kelmapi.exe.
    struct Case {
        const char* name;
        bool installed_before;
        test_support::FakeOperation operation;
        const char* expected_console;
    };
    const Case cases[] = {
        {"old copy in use", true, test_support::FakeOperation::replace_file,
         "Installing API ... \nAPI already installed, replacing ... Error copying kelmapi.exe: in "
         "use\n"},
        {"new copy cannot be staged", true, test_support::FakeOperation::copy_to_new_file,
         "Installing API ... \nAPI already installed, replacing ... Error copying kelmapi.exe: in "
         "use\n"},
        {"new copy fails", false, test_support::FakeOperation::copy_to_new_file,
         "Installing API ... Error copying kelmapi.exe: in use\n"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // A fresh platform and installer per case keep console text, injected failures and files
        // from carrying over between cases.
        test_support::FakePlatform fresh;
        installer::ApplicationInstaller subject(fresh, test_support::TEST_MASTER_PIN,
                                                test_support::TEST_KDF_SALT,
                                                test_support::installer_registry());
        // Only the API is copied, so the console holds nothing but its lines.
        subject.files_to_copy = {"kelmapi.exe"};
        write_file(fresh.root("payload/kelmapi.exe"), "new api");
        subject._create_directories();
        if (test.installed_before) {
            write_file(subject.installation_folder + "/kelmapi.exe", "old api");
        }
        // The failure is tied to kelmapi.exe and to one operation, so the named step fails with
        // "in use" while the others run normally.
        fresh.inject_fault(test.operation, "kelmapi.exe", "in use",
                           test_support::FaultKind::in_use);
        subject._install_files();
        // The error continues the open "... " line rather than starting a new one, and no "Done!"
        // follows.
        EXPECT_EQ(fresh.console, test.expected_console);
        EXPECT_TRUE(subject.installation_failed);
        if (test.installed_before) {
            EXPECT_EQ(read_file(subject.installation_folder + "/kelmapi.exe"), "old api");
        }
        // Neither the staging copy nor a half-written file may remain; only a previously installed
        // API is kept.
        EXPECT_EQ(file_names_in(subject.installation_folder),
                  test.installed_before ? std::vector<std::string>{"kelmapi.exe"}
                                        : std::vector<std::string>{})
            << "no staging file is left behind";
    }
}

TEST_F(PayloadFilesTest, AnApiMissingFromThePayloadLeavesTheInstalledOneInPlace) {
    write_file(installer().installation_folder + "/kelmapi.exe", "old api");
    // Removing the source makes the staging copy fail, which shows the API is first copied to
    // "kelmapi.exe.new" and only then put in place of the installed one.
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
    // The failed staging leaves no "kelmapi.exe.new" next to the kept file.
    EXPECT_EQ(file_names_in(installer().installation_folder),
              std::vector<std::string>{"kelmapi.exe"});
}

// Started from the product's folder, the installer finds its payload there: every file is
// copied onto itself and must come out as it went in.
TEST_F(PayloadFilesTest, StartedFromTheProductFolderItKeepsEveryInstalledFile) {
    // Source and target folders are now the same, so each copy has the installed file as both its
    // source and its destination.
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
    // Only the payload names remain, so no staging file survives the self-copy of the API.
    EXPECT_EQ(file_names_in(installer().installation_folder), expected_names);
}

// An installed tool that a program still runs from cannot be overwritten: the line says it is
// in use, with the OS's own reason, and the installed file stays as it was.
TEST_F(PayloadFilesTest, AToolThatAProgramRunsFromIsReportedInUse) {
    const std::string running = installer().installation_folder + "/sqldiff.exe";
    // A copy of /bin/sleep stands in the target's place so a real running executable occupies it.
    std::filesystem::copy_file("/bin/sleep", running);
    // Owner read, write and execute bits let posix_spawn run the copied file.
    std::filesystem::permissions(running, std::filesystem::perms::owner_all);
    const std::string installed_before = read_file(running);
    // The program is asked to sleep 30 seconds, long enough to outlast the install step.
    char* argv[] = {const_cast<char*>(running.c_str()), const_cast<char*>("30"), nullptr};
    pid_t pid = 0;
    // posix_spawn returns once the program runs from the file.
    ASSERT_EQ(posix_spawn(&pid, running.c_str(), nullptr, nullptr, argv, environ), 0);
    // The destructor kills and reaps the child on every exit from the test, including a failed
    // assertion.
    struct Reaper {
        pid_t pid;
        ~Reaper() {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    } reaper{pid};

    installer()._install_files();

    // Writing to a running executable fails with ETXTBSY; the message puts a plain reason first
    // and the OS's own text in parentheses.
    EXPECT_EQ(platform.console, "Error copying sqldiff.exe: cannot copy '" +
                                    platform.root("payload/sqldiff.exe") + "' to '" + running +
                                    "': the file is in use by another program (Text file busy)\n"
                                    "Installing API ... Done!\n");
    EXPECT_TRUE(installer().installation_failed);
    EXPECT_EQ(read_file(running), installed_before);
}

TEST_F(PayloadFilesTest, OnlyTheExactApiNameGetsTheApiStep) {
    // The name differs only in case, so it is treated as a plain tool: no API line, no pauses
    // printed, yet the file is still copied.
    write_payload_file("KELMAPI.EXE");
    installer().files_to_copy = {"KELMAPI.EXE"};
    installer()._install_files();
    EXPECT_EQ(platform.console, "");
    EXPECT_EQ(installed("KELMAPI.EXE"), "stand-in KELMAPI.EXE");
}

TEST_F(PayloadFilesTest, ABundledRunCopiesEachToolThroughTheHandleItWasCheckedUnder) {
    // bundled_payload records a manifest entry for every file in files_to_copy, so each is checked
    // before its copy.
    installer::ApplicationInstaller bundled(
        platform, test_support::TEST_MASTER_PIN, test_support::TEST_KDF_SALT,
        test_support::installer_registry(), bundled_payload(installer().files_to_copy));
    bundled._install_files();
    EXPECT_EQ(platform.console, "Installing API ... Done!\n");
    EXPECT_FALSE(bundled.installation_failed);
    std::vector<std::string> expected_events;
    for (const auto& name : bundled.files_to_copy) {
        const std::string source = platform.root("payload/" + name);
        const std::string target = bundled.installation_folder + "/" + name;
        if (name == "kelmapi.exe") {
            expected_events.push_back("sleep 1");
        }
        // Each source is opened denying writes before its copy and closed only after it, so the
        // checked contents cannot change mid-copy. The API still goes through its ".new" staging
        // file between its two pauses.
        expected_events.push_back("open denying writes " + source);
        expected_events.push_back("copy " + source + " to " +
                                  (name == "kelmapi.exe" ? target + ".new" : target));
        expected_events.push_back("close " + source);
        if (name == "kelmapi.exe") {
            expected_events.push_back("sleep 0.5");
        }
        EXPECT_EQ(installed(name), "stand-in " + name);
    }
    EXPECT_EQ(platform.events, expected_events);
}

// A tool file swapped after the bundle was unpacked, or one the bundle never held, goes the way
// of a failed copy: its line names it, the installed file stays, the other files are installed.
TEST_F(PayloadFilesTest, ABundledToolThatIsNotTheOneBuiltIsNotCopied) {
    struct Case {
        const char* name;
        // file is the tool to refuse, either by swapping its contents after the manifest was made
        // or by leaving it out of the manifest.
        std::string file;
        bool left_out_of_manifest;
        bool installed_before;
        std::string console_before_error;
        std::string console_after_error;
    };
    const Case cases[] = {
        {"plain tool", "sqldiff.exe", false, false, "", "Installing API ... Done!\n"},
        {"plain tool over an installed one", "sqldiff.exe", false, true, "",
         "Installing API ... Done!\n"},
        {"API, first installation", "kelmapi.exe", false, false, "Installing API ... ", ""},
        {"API over an installed one", "kelmapi.exe", false, true,
         "Installing API ... \nAPI already installed, replacing ... ", ""},
        {"plain tool the bundle does not hold", "sqlite3.exe", true, false, "",
         "Installing API ... Done!\n"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        test_support::FakePlatform fresh;
        std::vector<std::string> recorded;
        for (const auto& name : installer().files_to_copy) {
            write_file(fresh.root("payload/" + name), "stand-in " + name);
            // Only the last case drops its tool from the manifest; all other files are always
            // recorded.
            if (!(test.left_out_of_manifest && name == test.file)) {
                recorded.push_back(name);
            }
        }
        bundle::BundledPayload payload{fresh.root("payload"), {}};
        for (const auto& name : recorded) {
            // Each entry records the digest of the contents written above, so a later swap makes
            // the recorded and actual digests differ.
            payload.manifest.add(name, *bundle::digest_from_hex(sha256_hex("stand-in " + name)));
        }
        installer::ApplicationInstaller subject(fresh, test_support::TEST_MASTER_PIN,
                                                test_support::TEST_KDF_SALT,
                                                test_support::installer_registry(), payload);
        subject._create_directories();
        const std::string source = fresh.root("payload/" + test.file);
        const std::string target = subject.installation_folder + "/" + test.file;
        std::string reason = "the bundle was built without it";
        if (!test.left_out_of_manifest) {
            // The swap happens after the manifest was built, as if the file changed after
            // unpacking; the message lists the actual digest first, then the recorded one.
            write_file(source, "swapped " + test.file);
            reason = "its contents are not the ones the bundle was built with (SHA-256 " +
                     sha256_hex("swapped " + test.file) + ", recorded " +
                     sha256_hex("stand-in " + test.file) + ")";
        }
        if (test.installed_before) {
            write_file(target, "installed " + test.file);
        }

        subject._install_files();
        // Refusal messages name only the source, with no target, unlike copy failures. For the API
        // the error continues its open line and nothing else follows it.
        EXPECT_EQ(fresh.console, test.console_before_error + "Error copying " + test.file +
                                     ": cannot copy '" + source + "': " + reason + "\n" +
                                     test.console_after_error);
        EXPECT_TRUE(subject.installation_failed);
        for (const auto& name : subject.files_to_copy) {
            if (name != test.file) {
                EXPECT_EQ(read_file(subject.installation_folder + "/" + name), "stand-in " + name);
            }
        }
        std::vector<std::string> expected_names = subject.files_to_copy;
        if (test.installed_before) {
            // A refused file leaves the installed copy as it was; with none installed before, no
            // file of that name is created.
            EXPECT_EQ(read_file(target), "installed " + test.file);
        } else {
            std::erase(expected_names, test.file);
        }
        std::sort(expected_names.begin(), expected_names.end());
        EXPECT_EQ(file_names_in(subject.installation_folder), expected_names)
            << "nothing of the refused file is left behind";
        // No copy event starts from the refused source, so the check rejects it before any copy
        // begins.
        EXPECT_EQ(std::count_if(fresh.events.begin(), fresh.events.end(),
                                [&](const std::string& event) {
                                    return event.starts_with("copy " + source);
                                }),
                  0);
    }
}

}  // namespace
