// The POSIX stand-in against the real OS: file operations, processes and child programs.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "platform/errors.h"
#include "platform/posix/posix_platform.h"
#include "temp_folder.h"

namespace {

using test_support::read_file;
using test_support::TempFolder;
using test_support::write_file;

class PosixPlatformTest : public ::testing::Test {
  protected:
    platform::PosixPlatform os;
    TempFolder folder;
};

TEST_F(PosixPlatformTest, CopyOverwritesInPlaceWithContentsOnly) {
    write_file(folder / "source", std::string(3 << 20, 'a') + "tail");
    write_file(folder / "target", "a much older target that was longer than nothing");
    std::filesystem::permissions(folder / "source", std::filesystem::perms::owner_read);
    const auto target_permissions = std::filesystem::status(folder / "target").permissions();
    os.copy_file(folder / "source", folder / "target");
    EXPECT_EQ(read_file(folder / "target"), std::string(3 << 20, 'a') + "tail");
    EXPECT_EQ(std::filesystem::status(folder / "target").permissions(), target_permissions)
        << "attributes are not taken from the source";
}

TEST_F(PosixPlatformTest, ErrorsNameTheOperationThePathAndTheReason) {
    try {
        os.copy_file(folder / "missing", folder / "target");
        FAIL();
    } catch (const platform::OsError& error) {
        EXPECT_EQ(std::string(error.what()), "cannot copy '" + (folder / "missing") + "' to '" +
                                                 (folder / "target") +
                                                 "': No such file or directory");
    }
    EXPECT_THROW(os.remove_file(folder / "missing"), platform::OsError);
    write_file(folder / "file", "x");
    EXPECT_THROW(os.create_directories(folder / "file/sub"), platform::OsError);
}

TEST_F(PosixPlatformTest, MoveNeverReplacesAnExistingTarget) {
    write_file(folder / "a", "first");
    write_file(folder / "b", "second");
    EXPECT_THROW(os.move_file(folder / "a", folder / "b"), platform::OsError);
    EXPECT_EQ(read_file(folder / "a"), "first");
    EXPECT_EQ(read_file(folder / "b"), "second");
    os.move_file(folder / "a", folder / "c");
    EXPECT_FALSE(os.exists(folder / "a"));
    EXPECT_EQ(read_file(folder / "c"), "first");
}

TEST_F(PosixPlatformTest, CopyToNewFileStandsWholeOrNotAtAllAndNeverReplaces) {
    write_file(folder / "source", std::string(3 << 20, 'a') + "tail");
    write_file(folder / "taken", "kept");
    os.copy_to_new_file(folder / "source", folder / "copy");
    EXPECT_EQ(read_file(folder / "copy"), read_file(folder / "source"));
    EXPECT_EQ(os.file_size(folder / "copy"), (3u << 20) + 4);

    EXPECT_THROW(os.copy_to_new_file(folder / "source", folder / "taken"),
                 platform::FileExistsError);
    EXPECT_EQ(read_file(folder / "taken"), "kept");
    // A source that breaks off once the copy has begun: a folder opens, then cannot be read.
    std::filesystem::create_directory(folder / "unreadable");
    EXPECT_THROW(os.copy_to_new_file(folder / "unreadable", folder / "partial"), platform::OsError);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"copy", "source", "taken", "unreadable"}))
        << "no partial file, under the target's name or a hidden one";
}

TEST_F(PosixPlatformTest, PrivateTempFolderIsOwnerOnly) {
    const std::string created = os.create_private_temp_folder();
    const auto permissions = std::filesystem::status(created).permissions();
    os.remove_tree(created);
    EXPECT_EQ(permissions, std::filesystem::perms::owner_all);
    EXPECT_FALSE(os.exists(created));
}

// Starts a copy of /bin/sleep under a name of the test's choosing; the listing names a
// process by its executable's file name.
class NamedSleeper {
  public:
    NamedSleeper(const std::string& program, bool ignore_sigterm) {
        std::filesystem::copy_file("/bin/sleep", program);
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        if (ignore_sigterm) {
            // An ignored signal stays ignored across exec; a blocked one merely waits.
            signal(SIGTERM, SIG_IGN);
        }
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("30"), nullptr};
        posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv, environ);
        signal(SIGTERM, SIG_DFL);
    }
    ~NamedSleeper() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    platform::ProcessId pid() const { return static_cast<platform::ProcessId>(pid_); }

  private:
    pid_t pid_ = 0;
};

TEST_F(PosixPlatformTest, ListingNamesProcessesByExecutableAndTerminateEndsThem) {
    NamedSleeper sleeper(folder / "listed-sleeper", false);
    bool listed = false;
    for (const auto& process : os.list_processes()) {
        listed = listed || (process.pid == sleeper.pid() && process.name == "listed-sleeper");
    }
    EXPECT_TRUE(listed);
    os.terminate_process(sleeper.pid());
    EXPECT_NO_THROW(os.wait_for_process(sleeper.pid(), 5));
}

TEST_F(PosixPlatformTest, WaitGivesUpAtTheLimitWhenTheProcessIgnoresTermination) {
    NamedSleeper stubborn(folder / "stubborn", true);
    usleep(100'000);
    os.terminate_process(stubborn.pid());
    EXPECT_THROW(os.wait_for_process(stubborn.pid(), 0.3), platform::OsError);
}

TEST_F(PosixPlatformTest, ChildProgramsReportTheirExitStatusAndStartFailures) {
    EXPECT_EQ(os.run_program("/bin/sh", {"-c", "exit 0"}), 0);
    EXPECT_EQ(os.run_program("/bin/sh", {"-c", "exit 3"}), 3);
    EXPECT_THROW(os.run_program(folder / "no-such-program", {}), platform::OsError);
}

}  // namespace
