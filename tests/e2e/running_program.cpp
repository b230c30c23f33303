// Programs started by the tests; see running_program.h.
#include "running_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <stdexcept>

namespace test_support {
namespace {

// Builds the null-ended array of char pointers that posix_spawn takes for argv and envp; the
// pointers point into storage, so storage must outlive the spawn and not change size in between.
std::vector<char*> pointers_to(std::vector<std::string>& storage) {
    std::vector<char*> result;
    for (auto& item : storage) {
        result.push_back(item.data());
    }
    result.push_back(nullptr);
    return result;
}

// Close-on-exec on both ends: only the program the pipe is made for holds its end, so that its
// stdin ends when the test closes it, and its output ends with it and its own children.
std::array<int, 2> make_pipe() {
    std::array<int, 2> ends{};
    if (::pipe2(ends.data(), O_CLOEXEC) != 0) {
        throw std::runtime_error("cannot make a pipe");
    }
    return ends;
}

// Setting fd to -1 makes a second call do nothing, so close_stdin() followed by the destructor is
// harmless, and read_output() takes -1 to mean that stream has ended.
void close_if_open(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

}  // namespace

RunningProgram::RunningProgram(const std::string& program, const std::string& working_directory,
                               const std::vector<std::string>& arguments,
                               const std::vector<std::string>& environment, Stdin stdin_mode) {
    // argv[0] is the program path itself, followed by the caller's arguments.
    std::vector<std::string> argv_storage{program};
    argv_storage.insert(argv_storage.end(), arguments.begin(), arguments.end());
    // Copied because pointers_to() needs strings it can hand out non-const pointers into.
    std::vector<std::string> environment_storage = environment;
    auto argv = pointers_to(argv_storage);
    auto envp = pointers_to(environment_storage);

    const auto out = make_pipe();
    const auto err = make_pipe();
    // Stays {-1, -1} in closed mode, so the close loop below skips it and stdin_ starts closed.
    std::array<int, 2> in{-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdin_mode == Stdin::piped) {
        in = make_pipe();
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    } else {
        // The child's stdin is /dev/null, so every read gives end of file at once.
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    // The directory change happens only in the child, before the exec; the test's own working
    // directory is untouched.
    posix_spawn_file_actions_addchdir_np(&actions, working_directory.c_str());
    const int spawn_error =
        posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes the child's ends whether or not the spawn worked; a write end still held
    // here would keep the child's stdout from ever reaching end of file.
    for (int child_end : {in[0], out[1], err[1]}) {
        if (child_end >= 0) {
            ::close(child_end);
        }
    }
    stdin_ = in[1];
    stdout_ = out[0];
    stderr_ = err[0];
    // The destructor does not run when a constructor throws, so the parent's ends must be closed
    // here.
    if (spawn_error != 0) {
        pid_ = -1;
        close_if_open(stdin_);
        close_if_open(stdout_);
        close_if_open(stderr_);
        throw std::runtime_error("cannot start " + program);
    }
}

// pid_ is checked because after a failed start there is no child to kill; waitpid after SIGKILL
// reaps the child.
RunningProgram::~RunningProgram() {
    if (pid_ > 0 && !exited()) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status_, 0);
    }
    close_if_open(stdin_);
    close_if_open(stdout_);
    close_if_open(stderr_);
}

bool RunningProgram::wait_for_line(const std::string& line, std::chrono::seconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    // Only a whole line counts: `line` at the very start or right after a newline, and followed by
    // a newline. For example "x└─ [OK]\n" does not match, and "└─ [OK]" without its newline does
    // not match yet.
    const auto found = [&] {
        return out_.rfind(line + "\n", 0) == 0 ||
               out_.find("\n" + line + "\n") != std::string::npos;
    };
    while (!found()) {
        if (std::chrono::steady_clock::now() >= deadline ||
            !read_output(std::chrono::milliseconds(100))) {
            // A last check, because the read just before the deadline may have brought the line.
            return found();
        }
    }
    return true;
}

void RunningProgram::close_stdin() {
    close_if_open(stdin_);
}

// Does not reap; finish() or the destructor collects the status.
void RunningProgram::kill() {
    if (!exited()) {
        ::kill(pid_, SIGKILL);
    }
}

RunResult RunningProgram::finish() {
    // Output is read while waiting, so a program that fills a pipe is not left blocked on its
    // write; once both streams have ended, waitpid blocks until the exit.
    while (!exited()) {
        if (!read_output(std::chrono::milliseconds(100))) {
            ::waitpid(pid_, &status_, 0);
        }
    }
    // Whatever the program wrote before its end is in the pipes by now; a child it left behind
    // may hold them open, so this takes what is there rather than waiting for their end.
    while (read_output(std::chrono::milliseconds(0))) {
    }
    RunResult result;
    // A normal exit gives its code; a signal gives 128 plus its number, so SIGKILL (9) gives 137.
    result.exit_status = WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
    result.out = out_;
    result.err = err_;
    return result;
}

// Each call reads at most 64 KiB per stream; anything beyond that stays in the pipe for the next
// call.
bool RunningProgram::read_output(std::chrono::milliseconds timeout) {
    std::array<pollfd, 2> streams{pollfd{stdout_, POLLIN, 0}, pollfd{stderr_, POLLIN, 0}};
    // Both streams ended: nothing more can arrive.
    if (stdout_ < 0 && stderr_ < 0) {
        return false;
    }
    // A timeout or a poll error counts as "maybe more later" only when the wait was non-zero, so
    // finish()'s zero-wait drain loop stops once nothing is ready.
    if (::poll(streams.data(), streams.size(), static_cast<int>(timeout.count())) <= 0) {
        return timeout.count() > 0;
    }
    const std::array<std::pair<int*, std::string*>, 2> targets{std::pair{&stdout_, &out_},
                                                               std::pair{&stderr_, &err_}};
    for (std::size_t i = 0; i < streams.size(); ++i) {
        if (streams[i].revents == 0) {
            continue;
        }
        char buffer[65536];
        const ssize_t count = ::read(*targets[i].first, buffer, sizeof buffer);
        if (count > 0) {
            targets[i].second->append(buffer, static_cast<std::size_t>(count));
        } else {
            close_if_open(*targets[i].first);
        }
    }
    return true;
}

bool RunningProgram::exited() {
    // status_ stays -1 until the child is reaped; WNOHANG returns at once while the child runs.
    // Once reaped, status_ holds the wait status and waitpid is not called again.
    if (status_ < 0 && ::waitpid(pid_, &status_, WNOHANG) != pid_) {
        status_ = -1;
    }
    return status_ >= 0;
}

}  // namespace test_support
