// The POSIX stand-in against the real OS: file operations, processes and child programs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "held_folder.h"
#include "platform/errors.h"
#include "platform/paths.h"
#include "platform/posix/posix_platform.h"
#include "platform/temporary_names.h"
#include "scoped_environment.h"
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

// The installer started from the product's folder copies each tool onto itself; a target that
// was emptied before reading would be lost.
TEST_F(PosixPlatformTest, CopyOntoTheSourceItselfLeavesItIntact) {
    const std::string contents = std::string(3 << 20, 'a') + "tail";
    const struct {
        const char* name;
        void (*make_target)(const std::string& source, const std::string& target);
    } cases[] = {
        {"the same path", nullptr},
        {"a hard link",
         [](const std::string& source, const std::string& target) {
             std::filesystem::create_hard_link(source, target);
         }},
        {"a symbolic link",
         [](const std::string& source, const std::string& target) {
             std::filesystem::create_symlink(source, target);
         }},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const std::string source = folder / (std::string("source of ") + test.name);
        write_file(source, contents);
        std::string target = source;
        if (test.make_target != nullptr) {
            target = folder / (std::string("target of ") + test.name);
            test.make_target(source, target);
        }
        EXPECT_NO_THROW(os.copy_file(source, target));
        EXPECT_EQ(read_file(source), contents);
    }
}

TEST_F(PosixPlatformTest, ReplaceSwapsTheWholeFileInOneStep) {
    write_file(folder / "installed", "old release");
    std::ifstream reader_of_old(folder / "installed");
    write_file(folder / "staged", "new release");
    os.replace_file(folder / "staged", folder / "installed");
    EXPECT_EQ(read_file(folder / "installed"), "new release");
    EXPECT_FALSE(os.exists(folder / "staged"));
    std::string seen_by_reader;
    std::getline(reader_of_old, seen_by_reader);
    EXPECT_EQ(seen_by_reader, "old release") << "the old file was overwritten, not replaced";

    write_file(folder / "staged", "first release");
    os.replace_file(folder / "staged", folder / "new");
    EXPECT_EQ(read_file(folder / "new"), "first release");

    try {
        os.replace_file(folder / "missing", folder / "new");
        FAIL();
    } catch (const platform::OsError& error) {
        EXPECT_EQ(std::string(error.what()), "cannot replace '" + (folder / "new") + "' with '" +
                                                 (folder / "missing") +
                                                 "': No such file or directory");
    }
    EXPECT_EQ(read_file(folder / "new"), "first release");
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
    try {
        os.remove_file(folder / "missing");
        FAIL();
    } catch (const platform::OsError& error) {
        EXPECT_EQ(error.code(), ENOENT) << "the OS's own number travels with the text";
    }
    write_file(folder / "file", "x");
    EXPECT_THROW(os.create_directories(folder / "file/sub"), platform::OsError);
}

TEST_F(PosixPlatformTest, AppendOnlyFilesAreNewAndTakeEveryAppendAtOnce) {
    const auto file = os.create_append_only_file(folder / "log");
    file->append("first line\n");
    EXPECT_EQ(read_file(folder / "log"), "first line\n") << "nothing waits in a buffer";
    file->append("second ");
    file->append("line\n");
    EXPECT_EQ(read_file(folder / "log"), "first line\nsecond line\n");
    EXPECT_EQ(std::filesystem::status(folder / "log").permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // Neither an existing file nor a link planted under the name is ever written through.
    write_file(folder / "taken", "someone else's");
    std::filesystem::create_symlink(folder / "elsewhere", folder / "planted");
    for (const std::string name : {"taken", "planted", "log"}) {
        EXPECT_THROW(os.create_append_only_file(folder / name), platform::FileExistsError) << name;
    }
    EXPECT_EQ(read_file(folder / "taken"), "someone else's");
    EXPECT_FALSE(std::filesystem::exists(folder / "elsewhere"));
}

// Runs call with stdin from /dev/null (a notice waits for Enter only on a terminal) and stderr
// going to `target`; both are put back afterwards.
void with_stderr_to(const std::string& target, const std::function<void()>& call) {
    std::fflush(stderr);
    const int saved_input = dup(STDIN_FILENO);
    const int saved_error = dup(STDERR_FILENO);
    const int input = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int error = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_TRUE(saved_input >= 0 && saved_error >= 0 && input >= 0 && error >= 0);
    dup2(input, STDIN_FILENO);
    dup2(error, STDERR_FILENO);
    call();
    std::fflush(stderr);
    dup2(saved_input, STDIN_FILENO);
    dup2(saved_error, STDERR_FILENO);
    std::clearerr(stderr);
    for (const int descriptor : {saved_input, saved_error, input, error}) {
        close(descriptor);
    }
}

// The stand-in shows a notice on stderr: one that cannot be written there was not shown. Only a
// secret notice says so; any other has nowhere else to go.
TEST_F(PosixPlatformTest, ASecretNoticeThatCannotBeWrittenIsAnErrorAndAnyOtherIsNot) {
    const std::string shown = folder / "notice.txt";
    with_stderr_to(shown, [&] { os.show_secret_notice("Title", "one\ntwo"); });
    EXPECT_EQ(read_file(shown), "\n┌─ Title\n│ one\n│ two\n└─ [OK]\n");

    with_stderr_to("/dev/full", [&] {
        EXPECT_NO_THROW(os.show_notice("Title", "one"));
        try {
            os.show_secret_notice("Title", "one");
            ADD_FAILURE() << "a notice that was not written was taken as shown";
        } catch (const platform::OsError& error) {
            EXPECT_STREQ(error.what(), "cannot show the notice 'Title': No space left on device");
            EXPECT_EQ(error.code(), ENOSPC);
        }
    });
}

TEST_F(PosixPlatformTest, TellsTheMachineAndUserForTheLog) {
    const std::string os_description = os.os_description();
    EXPECT_TRUE(os_description.starts_with("Linux ")) << os_description;
    EXPECT_FALSE(os.user_name().empty());
    const double before = os.steady_seconds();
    os.sleep(0.05);
    EXPECT_GE(os.steady_seconds() - before, 0.05);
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

// POSIX cannot deny other writers, but what is read and copied through the held file is the file
// that was opened, whatever its name is pointed at meanwhile, and every read starts at its
// beginning however often the file is used.
TEST_F(PosixPlatformTest, AFileOpenedDenyingWritesIsReadAndCopiedThroughItsHandle) {
    const std::string contents = std::string(3 << 20, 'p') + "tail";
    write_file(folder / "payload", contents);
    const auto held = os.open_denying_writes(folder / "payload");
    std::filesystem::rename(folder / "payload", folder / "moved away");
    write_file(folder / "payload", "swapped in under the name");

    for (int pass = 0; pass < 2; ++pass) {
        std::string read;
        held->read_all([&](std::string_view chunk) { read += chunk; });
        EXPECT_EQ(read, contents) << "pass " << pass;
    }
    write_file(folder / "installed", "an older, longer installed release of the payload file");
    held->copy_to_file(folder / "installed");
    EXPECT_EQ(read_file(folder / "installed"), contents);
    held->copy_to_new_file(folder / "new");
    EXPECT_EQ(read_file(folder / "new"), contents);
    EXPECT_THROW(held->copy_to_new_file(folder / "installed"), platform::FileExistsError);
    // Onto the opened file itself, through another name: left as it is.
    held->copy_to_file(folder / "moved away");
    EXPECT_EQ(read_file(folder / "moved away"), contents);

    try {
        os.open_denying_writes(folder / "missing");
        FAIL();
    } catch (const platform::OsError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "cannot open '" + (folder / "missing") + "': No such file or directory");
    }
}

TEST_F(PosixPlatformTest, PrivateTempFolderIsOwnerOnly) {
    const std::string created = os.create_private_temp_folder();
    const auto permissions = std::filesystem::status(created).permissions();
    os.remove_tree(created);
    EXPECT_EQ(permissions, std::filesystem::perms::owner_all);
    EXPECT_FALSE(os.exists(created));
}

TEST_F(PosixPlatformTest, ListsEachEntryAsItIsWithoutFollowingLinks) {
    write_file(folder / "file", "x");
    std::filesystem::create_directory(folder / "folder");
    std::filesystem::create_symlink(folder / "file", folder / "link to a file");
    std::filesystem::create_directory_symlink(folder / "folder", folder / "link to a folder");
    std::filesystem::create_symlink(folder / "missing", folder / "dangling link");
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);

    std::vector<std::pair<std::string, platform::EntryKind>> entries;
    for (const auto& entry : os.list_folder(folder.path())) {
        entries.emplace_back(entry.name, entry.kind);
    }
    std::sort(entries.begin(), entries.end());
    using Kind = platform::EntryKind;
    EXPECT_EQ(entries, (std::vector<std::pair<std::string, Kind>>{
                           {"dangling link", Kind::link},
                           {"file", Kind::file},
                           {"folder", Kind::folder},
                           {"link to a file", Kind::link},
                           {"link to a folder", Kind::link},
                           {"pipe", Kind::other},
                       }));
    EXPECT_TRUE(os.list_folder(folder / "folder").empty());
    try {
        os.list_folder(folder / "missing");
        FAIL();
    } catch (const platform::OsError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "cannot list '" + (folder / "missing") + "': No such file or directory");
    }
}

// An unpack folder is in use while the platform object that made it lives (a run in another
// sandbox, or this run itself); afterwards, as after a killed run, it is free to go. A folder
// that is not an unpack folder of the current user's, or is held, is never taken.
TEST_F(PosixPlatformTest, UnpackFoldersAreRemovedOnlyOnceNoRunHoldsThem) {
    const ScopedEnvironment temp("TMPDIR", folder.path().string());
    auto other_run = std::make_unique<platform::PosixPlatform>();
    const std::string made = other_run->create_unpack_folder();
    EXPECT_EQ(platform::parent_path(made), folder.path().string());
    EXPECT_TRUE(platform::is_unpack_folder_name(platform::file_name(made))) << made;
    EXPECT_EQ(std::filesystem::status(made).permissions(), std::filesystem::perms::owner_all);
    write_file(made + "/setup.exe", "unpacked");
    EXPECT_FALSE(os.remove_abandoned_unpack_folder(made));
    EXPECT_FALSE(other_run->remove_abandoned_unpack_folder(made)) << "its own folder";
    EXPECT_EQ(read_file(made + "/setup.exe"), "unpacked");
    other_run.reset();
    EXPECT_TRUE(os.remove_abandoned_unpack_folder(made));
    EXPECT_FALSE(os.exists(made));

    write_file(folder / "installer-unpack-AbC123/setup.exe", "left by a killed run");
    EXPECT_TRUE(os.remove_abandoned_unpack_folder(folder / "installer-unpack-AbC123"));
    EXPECT_FALSE(os.exists(folder / "installer-unpack-AbC123"));

    const test_support::HeldFolder live_run(folder / "installer-unpack-LiVe12");
    write_file(folder / "elsewhere/kept", "kept");
    std::filesystem::create_directory_symlink(folder / "elsewhere",
                                              folder / "installer-unpack-LiNk12");
    write_file(folder / "installer-unpack-FiLe12", "a file");
    std::filesystem::create_directory(folder / "installer-AbC123");
    for (const char* name :
         {"installer-unpack-LiVe12", "installer-unpack-LiNk12", "installer-unpack-FiLe12",
          "installer-AbC123", "installer-unpack-MiSs12"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(os.remove_abandoned_unpack_folder(folder / name));
    }
    EXPECT_TRUE(os.exists(folder / "installer-unpack-LiVe12"));
    EXPECT_TRUE(os.exists(folder / "installer-unpack-LiNk12"));
    EXPECT_EQ(read_file(folder / "elsewhere/kept"), "kept");
    EXPECT_TRUE(os.exists(folder / "installer-unpack-FiLe12"));
    EXPECT_TRUE(os.exists(folder / "installer-AbC123"));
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
    NamedSleeper(const NamedSleeper&) = delete;
    NamedSleeper& operator=(const NamedSleeper&) = delete;
    ~NamedSleeper() { end(); }

    platform::ProcessId pid() const { return static_cast<platform::ProcessId>(pid_); }

    // Kills and reaps the process, which frees its id for the kernel to hand out again.
    void end() {
        if (!reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            reaped_ = true;
        }
    }

    bool running() const { return !reaped_ && waitpid(pid_, nullptr, WNOHANG) == 0; }

  private:
    pid_t pid_ = 0;
    bool reaped_ = false;
};

// Makes the kernel hand out `pid` to the next process started on the machine. False when this
// test may not: setting the last id handed out needs CAP_SYS_ADMIN or CAP_CHECKPOINT_RESTORE.
bool hand_out_next(platform::ProcessId pid) {
    std::ofstream last_pid("/proc/sys/kernel/ns_last_pid");
    last_pid << pid - 1 << std::flush;
    return static_cast<bool>(last_pid);
}

TEST_F(PosixPlatformTest, ListingNamesProcessesByExecutableAndTerminateEndsThem) {
    NamedSleeper sleeper(folder / "listed-sleeper", false);
    bool listed = false;
    for (const auto& process : os.list_processes()) {
        listed = listed || (process.pid == sleeper.pid() && process.name == "listed-sleeper");
    }
    EXPECT_TRUE(listed);
    const auto opened = os.open_process(sleeper.pid());
    opened->terminate();
    EXPECT_NO_THROW(opened->wait(5));
}

TEST_F(PosixPlatformTest, WaitGivesUpAtTheLimitWhenTheProcessIgnoresTermination) {
    NamedSleeper stubborn(folder / "stubborn", true);
    usleep(100'000);
    const auto opened = os.open_process(stubborn.pid());
    opened->terminate();
    EXPECT_THROW(opened->wait(0.3), platform::OsError);
}

TEST_F(PosixPlatformTest, OpeningAProcessThatIsGoneIsATerminateError) {
    NamedSleeper gone(folder / "gone", false);
    gone.end();
    try {
        os.open_process(gone.pid());
        FAIL() << "a process that is gone was opened";
    } catch (const platform::OsError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "cannot terminate process " + std::to_string(gone.pid()) + ": No such process");
    }
}

// Once the opened process has ended and been reaped, waiting returns at once and terminating
// reaches nobody, even after the kernel has handed its id to a newer process.
TEST_F(PosixPlatformTest, AnOpenedProcessIsFollowedByItsHandleNotByItsId) {
    NamedSleeper first(folder / "first", false);
    const auto opened = os.open_process(first.pid());
    first.end();
    EXPECT_NO_THROW(opened->wait(5));

    std::unique_ptr<NamedSleeper> successor;
    // Other processes on the machine may take the id first; try again a few times.
    for (int attempt = 0; attempt < 20 && !successor; ++attempt) {
        if (!hand_out_next(first.pid())) {
            GTEST_SKIP() << "this test may not choose the next process id";
        }
        auto candidate = std::make_unique<NamedSleeper>(
            folder / ("successor-" + std::to_string(attempt)), false);
        if (candidate->pid() == first.pid()) {
            successor = std::move(candidate);
        }
    }
    if (!successor) {
        GTEST_SKIP() << "other processes kept taking the id " << first.pid();
    }
    EXPECT_NO_THROW(opened->wait(5)) << "the wait went to the process that took over the id";
    try {
        opened->terminate();
        ADD_FAILURE() << "a signal went to the process that took over the id";
    } catch (const platform::OsError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "cannot terminate process " + std::to_string(first.pid()) + ": No such process");
    }
    EXPECT_TRUE(successor->running());
}

TEST_F(PosixPlatformTest, ChildProgramsReportTheirExitStatusAndStartFailures) {
    EXPECT_EQ(os.run_program("/bin/sh", {"-c", "exit 0"}), 0);
    EXPECT_EQ(os.run_program("/bin/sh", {"-c", "exit 3"}), 3);
    EXPECT_THROW(os.run_program(folder / "no-such-program", {}), platform::OsError);
}

}  // namespace

// Run as root, the platform acts with the rights of whoever owns the roaming folder: what that
// user may not write or enter stays closed within the scope, nested scopes included, and is open
// again once the outer one ends. What the user may see but not enter is never taken for missing.
TEST_F(PosixPlatformTest, ActingAsTheUserReachesOnlyWhatTheUserMay) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root has more rights than the owner of the roaming folder";
    }
    constexpr uid_t nobody = 65534;
    namespace fs = std::filesystem;
    fs::permissions(folder.path(), fs::perms(0755));
    const fs::path roaming = folder / "roaming";
    const fs::path shared = folder / "shared";
    const fs::path hidden = folder / "hidden";
    fs::create_directories(roaming);
    fs::create_directories(shared);
    fs::create_directories(hidden);
    fs::permissions(hidden, fs::perms(0700));
    write_file(hidden / "file", "root's");
    ASSERT_EQ(::chown(roaming.c_str(), nobody, nobody), 0);
    const ScopedEnvironment app_data("APPDATA", roaming.string());

    const auto check_as_user = [&] {
        EXPECT_THROW(os.create_directories((shared / "made").string()), platform::PermissionError);
        try {
            os.exists((hidden / "file").string());
            ADD_FAILURE() << "a file in a folder the user may not enter was told apart";
        } catch (const platform::OsError& error) {
            EXPECT_EQ(std::string(error.what()), "cannot tell whether '" +
                                                     (hidden / "file").string() +
                                                     "' exists: Permission denied");
        }
    };
    {
        const auto outer = os.act_as_signed_in_user();
        check_as_user();
        {
            const auto inner = os.act_as_signed_in_user();
            check_as_user();
        }
        check_as_user();
        os.create_directories((roaming / "data").string());
        struct stat made {};
        ASSERT_EQ(::stat((roaming / "data").c_str(), &made), 0);
        EXPECT_EQ(made.st_uid, nobody) << "what is made in the user's folder is the user's";
    }
    EXPECT_TRUE(os.exists((hidden / "file").string()));
    EXPECT_NO_THROW(os.create_directories((shared / "made").string()));
    EXPECT_FALSE(os.exists((shared / "missing/file").string()));
}
