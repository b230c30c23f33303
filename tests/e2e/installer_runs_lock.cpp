// Taking turns with other installer runs; see installer_runs_lock.h.
#include "installer_runs_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>

namespace test_support {
namespace {

// Fixed, not under TMPDIR, so that every test program on the machine finds the same file.
constexpr const char* LOCK_FILE = "/tmp/installer-runs.lock";

class InstallerRunsLock : public ::testing::Environment {
  public:
    void SetUp() override {
        // Close-on-exec: the installers and helper processes started here must not hold it.
        fd_ = ::open(LOCK_FILE, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        ASSERT_GE(fd_, 0) << "cannot open the lock file " << LOCK_FILE;
        if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            std::fprintf(stderr, "waiting for other installer runs on this machine (%s)\n",
                         LOCK_FILE);
            ASSERT_EQ(::flock(fd_, LOCK_EX), 0) << "cannot lock " << LOCK_FILE;
        }
    }

    void TearDown() override {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }

  private:
    int fd_ = -1;
};

}  // namespace

void take_turns_with_other_installer_runs() {
    // GoogleTest takes ownership of the environment.
    ::testing::AddGlobalTestEnvironment(new InstallerRunsLock);
}

}  // namespace test_support
