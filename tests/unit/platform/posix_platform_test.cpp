// What only the POSIX stand-in does, against the real OS: modes, symbolic links and pipes, notices
// on stderr, processes that ignore termination or whose id is handed on, unpack folders held by
// other runs, and the user's rights. What every OS does alike is in the platform contract tests.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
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
#include "named_sleeper.h"
#include "platform/errors.h"
#include "platform/path_text.h"
#include "platform/posix/posix_platform.h"
#include "platform/temporary_names.h"
#include "scoped_environment.h"
#include "temp_folder.h"

namespace {

using test_support::NamedSleeper;
using test_support::read_file;
using test_support::TempFolder;
using test_support::write_file;

class PosixPlatformTest : public ::testing::Test {
  protected:
    platform::PosixPlatform os;
    TempFolder folder;
};

TEST_F(PosixPlatformTest, CopyDoesNotTakeTheSourcesModes) {
    write_file(folder / "source", std::string(3 << 20, 'a') + "tail");
    write_file(folder / "target", "a much older target that was longer than nothing");
    std::filesystem::permissions(folder / "source", std::filesystem::perms::owner_read);
    const auto target_permissions = std::filesystem::status(folder / "target").permissions();
    os.copy_file(folder / "source", folder / "target");
    EXPECT_EQ(read_file(folder / "target"), std::string(3 << 20, 'a') + "tail");
    EXPECT_EQ(std::filesystem::status(folder / "target").permissions(), target_permissions)
        << "attributes are not taken from the source";
}

// The installer started from the product's folder copies each tool onto itself, perhaps through
// a symbolic link; a target that was emptied before reading would be lost.
TEST_F(PosixPlatformTest, CopyOntoASymbolicLinkToTheSourceLeavesItIntact) {
    const std::string contents = std::string(3 << 20, 'a') + "tail";
    write_file(folder / "source", contents);
    std::filesystem::create_symlink(folder / "source", folder / "link");
    EXPECT_NO_THROW(os.copy_file(folder / "source", folder / "link"));
    EXPECT_EQ(read_file(folder / "source"), contents);
}

// A reader of the old file keeps reading it; Windows refuses to replace a file in use instead.
TEST_F(PosixPlatformTest, ReplaceLeavesAReaderOfTheOldFileReadingIt) {
    write_file(folder / "installed", "old release");
    std::ifstream reader_of_old(folder / "installed");
    write_file(folder / "staged", "new release");
    os.replace_file(folder / "staged", folder / "installed");
    EXPECT_EQ(read_file(folder / "installed"), "new release");
    std::string seen_by_reader;
    std::getline(reader_of_old, seen_by_reader);
    EXPECT_EQ(seen_by_reader, "old release") << "the old file was overwritten, not replaced";
}

TEST_F(PosixPlatformTest, AppendOnlyFilesAreTheOwnersAloneAndNeverWrittenThroughALink) {
    os.create_append_only_file(folder / "log")->append("line\n");
    EXPECT_EQ(std::filesystem::status(folder / "log").permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    std::filesystem::create_symlink(folder / "elsewhere", folder / "planted");
    EXPECT_THROW(os.create_append_only_file(folder / "planted"), platform::FileExistsError);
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

TEST_F(PosixPlatformTest, DescribesTheMachineForTheLog) {
    const std::string os_description = os.os_description();
    EXPECT_TRUE(os_description.starts_with("Linux ")) << os_description;
}

// POSIX cannot deny other writers, but what is read and copied through the held file is the file
// that was opened, whatever its name is pointed at meanwhile.
TEST_F(PosixPlatformTest, AHeldFileIsTheOneOpenedWhateverItsNameIsPointedAt) {
    const std::string contents = std::string(3 << 20, 'p') + "tail";
    write_file(folder / "payload", contents);
    const auto held = os.open_denying_writes(folder / "payload");
    std::filesystem::rename(folder / "payload", folder / "moved away");
    write_file(folder / "payload", "swapped in under the name");

    std::string read;
    held->read_all([&](std::string_view chunk) { read += chunk; });
    EXPECT_EQ(read, contents);
    held->copy_to_new_file(folder / "new");
    EXPECT_EQ(read_file(folder / "new"), contents);
    // Onto the opened file itself, through another name: left as it is.
    held->copy_file(folder / "moved away");
    EXPECT_EQ(read_file(folder / "moved away"), contents);
}

TEST_F(PosixPlatformTest, PrivateTempFolderIsOwnerOnly) {
    const std::string created = os.create_private_temp_folder();
    const auto permissions = std::filesystem::status(created).permissions();
    os.remove_tree(created);
    EXPECT_EQ(permissions, std::filesystem::perms::owner_all);
    EXPECT_FALSE(os.exists(created));
}

TEST_F(PosixPlatformTest, ListsLinksAndPipesAsThemselvesWithoutFollowingLinks) {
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

// Makes the kernel hand out `pid` to the next process started on the machine. False when this
// test may not: setting the last id handed out needs CAP_SYS_ADMIN or CAP_CHECKPOINT_RESTORE.
bool hand_out_next(platform::ProcessId pid) {
    std::ofstream last_pid("/proc/sys/kernel/ns_last_pid");
    last_pid << pid - 1 << std::flush;
    return static_cast<bool>(last_pid);
}

TEST_F(PosixPlatformTest, WaitGivesUpAtTheLimitWhenTheProcessIgnoresTermination) {
    NamedSleeper stubborn(folder / "stubborn", true);
    usleep(100'000);
    const auto opened = os.open_process(stubborn.pid());
    opened->terminate();
    EXPECT_THROW(opened->wait(0.3), platform::OsError);
}

// A reaped child is gone at once, its id free (Windows keeps an ended process's id while anything
// holds the process object).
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
    EXPECT_FALSE(successor->has_ended());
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
