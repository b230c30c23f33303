// A PID namespace of its own; see own_pid_namespace.h.
#include "own_pid_namespace.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace test_support {
namespace {

std::string reason(const std::string& operation, int error_number) {
    return "cannot " + operation + ": " + std::strerror(error_number);
}

// Writes text to a file of /proc; the reason, when it cannot.
std::optional<std::string> write_proc_file(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return reason("open " + std::string(path), errno);
    }
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    const int error_number = errno;
    ::close(fd);
    if (!written) {
        return reason("write " + std::string(path), error_number);
    }
    return std::nullopt;
}

// Maps the user, and their group, onto themselves in the user namespace just made. A process may
// map its own ids without privileges once it gave up setgroups.
std::optional<std::string> map_ids_onto_themselves(uid_t uid, gid_t gid) {
    if (auto failure = write_proc_file("/proc/self/uid_map",
                                       std::to_string(uid) + " " + std::to_string(uid) + " 1")) {
        return failure;
    }
    if (auto failure = write_proc_file("/proc/self/setgroups", "deny")) {
        return failure;
    }
    return write_proc_file("/proc/self/gid_map",
                           std::to_string(gid) + " " + std::to_string(gid) + " 1");
}

int exit_code_of(int status) {
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// Waits for pid, going on through interruptions; its exit code.
int wait_for(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            std::perror("waitpid");
            return 1;
        }
    }
    return exit_code_of(status);
}

// The namespace's first process: reaps every process handed to it until the program's own
// process ends, then ends with that process's exit code, which ends the namespace.
[[noreturn]] void reap_until_ended(pid_t program) {
    while (true) {
        int status = 0;
        const pid_t ended = ::waitpid(-1, &status, 0);
        if (ended == program) {
            std::_Exit(exit_code_of(status));
        }
        if (ended < 0 && errno != EINTR) {
            std::perror("waitpid");
            std::_Exit(1);
        }
    }
}

// Tells the calling process why the namespace could not be made ready, and ends.
[[noreturn]] void fail_to(int report, const std::string& operation) {
    const std::string failure = reason(operation, errno);
    [[maybe_unused]] const ssize_t written = ::write(report, failure.data(), failure.size());
    std::_Exit(1);
}

// In the namespace's first process: its own /proc, then the program's process. Tells the
// calling process through `report` whether the namespace is ready: one byte, or the reason.
// Returns in the program's process only.
void become_first_process(int report) {
    // The namespace ends with the calling process, as with `unshare --kill-child`.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Private, so that the new /proc is seen by this namespace only.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0) {
        fail_to(report, "mount a /proc of its own");
    }
    const pid_t program = ::fork();
    if (program < 0) {
        fail_to(report, "start the program's process");
    }
    if (program == 0) {
        ::close(report);
        return;
    }
    [[maybe_unused]] const ssize_t written = ::write(report, "+", 1);
    ::close(report);
    reap_until_ended(program);
}

}  // namespace

std::optional<std::string> continue_in_own_pid_namespace() {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    const bool root = uid == 0;
    if (::unshare(CLONE_NEWPID | CLONE_NEWNS | (root ? 0 : CLONE_NEWUSER)) != 0) {
        return reason(root ? "make a PID namespace" : "make a user and PID namespace", errno);
    }
    if (!root) {
        // The namespace is made: a process whose ids are not mapped in it could reach nothing.
        if (auto failure = map_ids_onto_themselves(uid, gid)) {
            std::fprintf(stderr, "%s\n", failure->c_str());
            std::exit(1);
        }
    }
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        return reason("make a pipe", errno);
    }
    const pid_t first = ::fork();
    if (first < 0) {
        return reason("start the namespace's first process", errno);
    }
    if (first == 0) {
        ::close(report[0]);
        become_first_process(report[1]);
        return std::nullopt;
    }
    ::close(report[1]);
    std::string answer;
    char buffer[256];
    for (ssize_t count = 0; (count = ::read(report[0], buffer, sizeof buffer)) != 0;) {
        if (count > 0) {
            answer.append(buffer, static_cast<std::size_t>(count));
        } else if (errno != EINTR) {
            break;
        }
    }
    ::close(report[0]);
    if (answer != "+") {
        wait_for(first);
        return answer.empty() ? "the namespace's first process ended before it was ready" : answer;
    }
    std::exit(wait_for(first));
}

}  // namespace test_support
