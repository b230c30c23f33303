// A child process that sleeps far longer than any test, started from a copy of /bin/sleep under
// a name of the test's choosing: the process listing names a process by its executable's file
// name. Killed and reaped, if it still runs, when the object goes.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/platform.h"

namespace test_support {

class NamedSleeper {
  public:
    // `program`: where the copy is made, whose file name the process is listed under.
    // ignore_sigterm: the child ignores SIGTERM, as a process that will not stop when asked.
    explicit NamedSleeper(const std::string& program, bool ignore_sigterm = false);
    NamedSleeper(const NamedSleeper&) = delete;
    NamedSleeper& operator=(const NamedSleeper&) = delete;
    ~NamedSleeper();

    platform::ProcessId pid() const { return static_cast<platform::ProcessId>(pid_); }

    // Whether the child has ended; asks without waiting, and reaps it when it has, so that its
    // id is never signalled again once the kernel may hand it out anew.
    bool has_ended();
    // Kills and reaps the child, which frees its id for the kernel to hand out again.
    void end();

  private:
    pid_t pid_ = 0;
    bool reaped_ = false;
};

}  // namespace test_support
