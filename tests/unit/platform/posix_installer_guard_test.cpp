// The POSIX stand-in's installer guard against the real OS: installers sharing a Program Files
// folder exclude each other, others do not, and the guard is free again once its holder let go
// of it or was killed, whatever the holder had started.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/posix/posix_installer_guard.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
using platform::posix::try_lock_installer_guard;
using test_support::TempFolder;

constexpr const char* NAME = "Kelmora-Installer";

class PosixInstallerGuardTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(program_files);
        fs::create_directories(other_program_files);
    }

    TempFolder temp;
    const std::string program_files = temp / "Program Files";
    const std::string other_program_files = temp / "Other Program Files";
    const fs::path lock_file = fs::path(program_files) / ".Kelmora-Installer.lock";
};

TEST_F(PosixInstallerGuardTest, ExcludesWithinOneFolderOnlyAndIsFreeAgainAfterRelease) {
    auto held = try_lock_installer_guard(program_files, NAME);
    ASSERT_NE(held, nullptr);
    EXPECT_TRUE(fs::exists(lock_file));
    EXPECT_EQ(try_lock_installer_guard(program_files, NAME), nullptr);
    EXPECT_NE(try_lock_installer_guard(other_program_files, NAME), nullptr);
    EXPECT_NE(try_lock_installer_guard(program_files, "Other-Installer"), nullptr);

    held.reset();
    EXPECT_FALSE(fs::exists(lock_file)) << "a finished run leaves nothing behind";
    EXPECT_NE(try_lock_installer_guard(program_files, NAME), nullptr);
}

// A process killed with SIGKILL when the object goes, and reaped when it is our child.
class KilledOnExit {
  public:
    explicit KilledOnExit(pid_t pid, bool our_child) : pid_(pid), our_child_(our_child) {}
    KilledOnExit(const KilledOnExit&) = delete;
    KilledOnExit& operator=(const KilledOnExit&) = delete;
    ~KilledOnExit() { kill_now(); }

    void kill_now() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            if (our_child_) {
                ::waitpid(pid_, nullptr, 0);
            }
            pid_ = -1;
        }
    }

  private:
    pid_t pid_;
    bool our_child_;
};

// In a forked child: takes the guard, starts a program that outlives it (as the product's setup
// program may leave the product running), reports that program's id (0 when the guard was not
// taken) and waits to be killed.
[[noreturn]] void hold_the_guard_and_start_a_program(const std::string& folder, int report) {
    pid_t started = 0;
    const auto guard = try_lock_installer_guard(folder, NAME);
    if (guard) {
        char sleep_program[] = "/bin/sleep";
        char duration[] = "600";
        char* argv[] = {sleep_program, duration, nullptr};
        if (posix_spawn(&started, sleep_program, nullptr, nullptr, argv, environ) != 0) {
            started = 0;
        }
    }
    if (::write(report, &started, sizeof started) != sizeof started) {
        ::_exit(1);
    }
    while (true) {
        ::pause();
    }
}

TEST_F(PosixInstallerGuardTest, IsFreeAgainWhenItsHolderIsKilledEvenIfAProgramItStartedRuns) {
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t holder_pid = ::fork();
    ASSERT_GE(holder_pid, 0);
    if (holder_pid == 0) {
        ::close(report[0]);
        hold_the_guard_and_start_a_program(program_files, report[1]);
    }
    ::close(report[1]);
    KilledOnExit holder(holder_pid, true);
    pid_t started = 0;
    // Blocks until the holder reports; reads nothing if it died first.
    const ssize_t got = ::read(report[0], &started, sizeof started);
    ::close(report[0]);
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof started));
    ASSERT_GT(started, 0) << "the holder did not get the guard or could not start its program";
    KilledOnExit program(started, false);

    EXPECT_EQ(try_lock_installer_guard(program_files, NAME), nullptr);
    holder.kill_now();
    EXPECT_TRUE(fs::exists(lock_file)) << "a killed holder cannot remove it";
    EXPECT_NE(try_lock_installer_guard(program_files, NAME), nullptr)
        << "the program the holder started must not keep the guard";
}

TEST_F(PosixInstallerGuardTest, AFolderOrNameThatCannotHoldTheLockIsAnError) {
    const std::string not_a_folder = temp / "not-a-folder";
    test_support::write_file(not_a_folder, "a file where a folder should be");
    fs::create_symlink(temp / "elsewhere", lock_file);
    struct Case {
        std::string folder;
        std::string name;
        std::string message;
    };
    const std::vector<Case> os_errors = {
        {not_a_folder, NAME,
         "cannot lock '" + not_a_folder + "/.Kelmora-Installer.lock': Not a directory"},
        {program_files, NAME,
         "cannot lock '" + lock_file.string() + "': Too many levels of symbolic links"},
    };
    for (const Case& c : os_errors) {
        try {
            try_lock_installer_guard(c.folder, c.name);
            ADD_FAILURE() << c.message;
        } catch (const platform::OsError& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
    EXPECT_FALSE(fs::exists(temp / "elsewhere")) << "the link is never followed";
    for (const char* name : {"", "../Kelmora-Installer", "Kelmora\\Installer"}) {
        EXPECT_THROW(try_lock_installer_guard(program_files, name), std::invalid_argument) << name;
    }
}

}  // namespace
