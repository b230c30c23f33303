// The POSIX side of the platform contract tests' OS helpers; see contract_os.h.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "contract_os.h"
#include "platform/path_text.h"

namespace contract {

std::string missing_file_reason() {
    return std::strerror(ENOENT);
}
std::int64_t missing_file_code() {
    return ENOENT;
}
std::string missing_folder_reason() {
    return std::strerror(ENOENT);
}
std::string no_such_process_reason() {
    return std::strerror(ESRCH);
}

platform::ProcessId own_process_id() {
    return static_cast<platform::ProcessId>(::getpid());
}

ProgramCall exiting_with(int status) {
    return {"/bin/sh", {"-c", "exit " + std::to_string(status)}};
}

EchoCall echoing(const std::string& out, const std::vector<std::string>& arguments) {
    // The shell gets `out` as $0 and the arguments as "$@".
    EchoCall echo{{"/bin/sh", {"-c", R"(for a; do printf '%s\n' "$a"; done >"$0")", out}}, ""};
    for (const auto& argument : arguments) {
        echo.call.arguments.push_back(argument);
        echo.expected_output += argument + "\n";
    }
    return echo;
}

// A copy of /bin/sleep under a name of the test's own, since the listing names a process by its
// executable's file name.
struct SleepingChild::State {
    std::string name = "listed-sleeper";
    pid_t pid = 0;
    bool reaped = false;
};

SleepingChild::SleepingChild(const std::string& folder) : state_(std::make_unique<State>()) {
    const std::string program = platform::join_path(folder, state_->name);
    std::filesystem::copy_file("/bin/sleep", program);
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("120"), nullptr};
    const int error = ::posix_spawn(&state_->pid, program.c_str(), nullptr, nullptr, argv, environ);
    if (error != 0) {
        throw std::runtime_error("cannot start " + program + ": " + std::strerror(error));
    }
}

SleepingChild::~SleepingChild() {
    end();
}

platform::ProcessId SleepingChild::pid() const {
    return static_cast<platform::ProcessId>(state_->pid);
}

const std::string& SleepingChild::name() const {
    return state_->name;
}

bool SleepingChild::has_ended() {
    if (!state_->reaped && ::waitpid(state_->pid, nullptr, WNOHANG) == state_->pid) {
        state_->reaped = true;
    }
    return state_->reaped;
}

void SleepingChild::end() {
    if (!state_->reaped) {
        ::kill(state_->pid, SIGKILL);
        ::waitpid(state_->pid, nullptr, 0);
        state_->reaped = true;
    }
}

}  // namespace contract
