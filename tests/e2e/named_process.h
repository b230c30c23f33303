// A process running under a name of the test's choosing, such as the product's, for tests of
// what an installer run does to the processes it finds. The listing names a process by its
// executable's file name, so the process is a copy of /bin/sleep under that name.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace test_support {

class NamedProcess {
  public:
    // Copies /bin/sleep into folder under name and starts it for ten minutes; with
    // ignores_sigterm, it ignores SIGTERM. Returns once the process table tells the name.
    NamedProcess(const std::filesystem::path& folder, const std::string& name,
                 bool ignores_sigterm = false);
    NamedProcess(const NamedProcess&) = delete;
    NamedProcess& operator=(const NamedProcess&) = delete;
    // Killed and reaped.
    ~NamedProcess();

    const std::string& name() const { return name_; }
    pid_t pid() const { return pid_; }

    // The installer's console line for this process, up to its end; empty when there is none.
    std::string killing_line(const std::string& out) const;

    // Running, as opposed to ended (even if not yet reaped).
    bool running();

    bool ended_by_sigterm();

  private:
    void wait_until_listed() const;
    void reap();

    std::string name_;
    pid_t pid_ = 0;
    int exit_status_ = -1;
};

}  // namespace test_support
