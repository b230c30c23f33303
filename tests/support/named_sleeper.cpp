// A sleeping child under a chosen name; see named_sleeper.h.
#include "named_sleeper.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace test_support {

NamedSleeper::NamedSleeper(const std::string& program, bool ignore_sigterm) {
    // copy_file fails when program already exists, so each sleeper needs a path not used before.
    std::filesystem::copy_file("/bin/sleep", program);
    // owner_all replaces every other permission bit, leaving the copy executable by its owner
    // only.
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    if (ignore_sigterm) {
        // An ignored signal stays ignored across exec; a blocked one merely waits.
        ::signal(SIGTERM, SIG_IGN);
    }
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("120"), nullptr};
    // The argument 120 makes the child sleep 120 seconds; SIGTERM goes back to its default right
    // after the spawn, whether it worked or not.
    const int error = ::posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv, environ);
    ::signal(SIGTERM, SIG_DFL);
    if (error != 0) {
        throw std::runtime_error("cannot start " + program + ": " + std::strerror(error));
    }
}

NamedSleeper::~NamedSleeper() {
    end();
}

bool NamedSleeper::has_ended() {
    // WNOHANG makes waitpid return at once, with 0, while the child still runs.
    if (!reaped_ && ::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        reaped_ = true;
    }
    return reaped_;
}

void NamedSleeper::end() {
    if (!reaped_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        // reaped_ keeps the destructor from killing or waiting on an id already reaped.
        reaped_ = true;
    }
}

}  // namespace test_support
