// Process table and child programs of the POSIX stand-in: /proc for the listing (a process is
// named by its executable's file name), a pidfd to send SIGTERM through and to wait on with a
// limit, posix_spawn for child programs.
#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <memory>

#include "platform/errors.h"
#include "platform/path_text.h"
#include "platform/posix/posix_errors.h"
#include "platform/posix/posix_file_descriptor.h"
#include "platform/posix/posix_platform.h"

extern char** environ;

namespace platform {
namespace {

std::optional<ProcessId> parse_pid(const char* text) {
    ProcessId pid = 0;
    if (*text == '\0') {
        return std::nullopt;
    }
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') {
            return std::nullopt;
        }
        pid = pid * 10 + static_cast<ProcessId>(*c - '0');
    }
    return pid;
}

// The executable's file name, or nothing when /proc does not tell it (kernel threads, other
// users' processes, a process that ended during the listing).
std::optional<std::string> executable_name(ProcessId pid) {
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    std::string target(4096, '\0');
    const ssize_t length = ::readlink(link.c_str(), target.data(), target.size());
    if (length <= 0) {
        return std::nullopt;
    }
    target.resize(static_cast<std::size_t>(length));
    constexpr std::string_view deleted_suffix = " (deleted)";
    if (target.ends_with(deleted_suffix)) {
        target.resize(target.size() - deleted_suffix.size());
    }
    std::string name = file_name(target);
    if (name.empty()) {
        return std::nullopt;
    }
    return name;
}

std::string still_running_text(ProcessId pid, double timeout_seconds) {
    return "process " + std::to_string(pid) + " is still running after " +
           std::to_string(static_cast<long>(std::lround(timeout_seconds))) + " seconds";
}

std::string terminate_context(ProcessId pid) {
    return "cannot terminate process " + std::to_string(pid);
}

// A process held through a pidfd: the descriptor stays bound to the process it was opened for,
// so a signal sent or a wait made through it never reaches a later process with the same id.
class PidfdProcess final : public RunningProcess {
  public:
    PidfdProcess(ProcessId pid, int pidfd) : pid_(pid), pidfd_(pidfd) {}

    void terminate() override {
        if (::syscall(SYS_pidfd_send_signal, pidfd_.get(), SIGTERM, nullptr, 0) != 0) {
            posix::throw_os_error(terminate_context(pid_), errno);
        }
    }

    // The pidfd becomes readable once the process has ended, reaped or not.
    void wait(double timeout_seconds) override {
        pollfd watch{pidfd_.get(), POLLIN, 0};
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_seconds);
        while (true) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            const int ready =
                ::poll(&watch, 1, static_cast<int>(std::max<long long>(0, left.count())));
            if (ready > 0) {
                return;
            }
            if (ready == 0) {
                throw OsError(still_running_text(pid_, timeout_seconds));
            }
            if (errno != EINTR) {
                posix::throw_os_error("cannot wait for process " + std::to_string(pid_), errno);
            }
        }
    }

  private:
    ProcessId pid_;
    posix::FileDescriptor pidfd_;
};

}  // namespace

ProcessId PosixPlatform::current_process_id() {
    return static_cast<ProcessId>(::getpid());
}

std::vector<ProcessInfo> PosixPlatform::list_processes() {
    std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), ::closedir);
    if (!proc) {
        posix::throw_os_error("cannot list processes in '/proc'", errno);
    }
    std::vector<ProcessInfo> processes;
    errno = 0;
    while (const dirent* entry = ::readdir(proc.get())) {
        if (auto pid = parse_pid(entry->d_name)) {
            processes.push_back(ProcessInfo{*pid, executable_name(*pid)});
        }
        errno = 0;
    }
    if (errno != 0) {
        posix::throw_os_error("cannot list processes in '/proc'", errno);
    }
    return processes;
}

std::unique_ptr<RunningProcess> PosixPlatform::open_process(ProcessId pid) {
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
    if (pidfd < 0) {
        posix::throw_os_error(terminate_context(pid), errno);
    }
    return std::make_unique<PidfdProcess>(pid, pidfd);
}

int PosixPlatform::run_program(const std::string& program,
                               const std::vector<std::string>& arguments) {
    std::vector<std::string> argv_storage;
    argv_storage.reserve(arguments.size() + 1);
    argv_storage.push_back(program);
    argv_storage.insert(argv_storage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& item : argv_storage) {
        argv.push_back(item.data());
    }
    argv.push_back(nullptr);

    std::fflush(stdout);
    pid_t child = 0;
    const int spawn_error =
        ::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (spawn_error != 0) {
        posix::throw_os_error("cannot start '" + program + "'", spawn_error);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            posix::throw_os_error("cannot wait for '" + program + "'", errno);
        }
    }
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    if (WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);
    }
    return -1;
}

}  // namespace platform
