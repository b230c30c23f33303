// The POSIX side of the platform contract tests' OS helpers; see contract_os.h.
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "contract_os.h"
#include "named_sleeper.h"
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
    explicit State(const std::string& folder) : sleeper(platform::join_path(folder, name)) {}
    std::string name = "listed-sleeper";
    test_support::NamedSleeper sleeper;
};

SleepingChild::SleepingChild(const std::string& folder) : state_(std::make_unique<State>(folder)) {}

SleepingChild::~SleepingChild() = default;

platform::ProcessId SleepingChild::pid() const {
    return state_->sleeper.pid();
}

const std::string& SleepingChild::name() const {
    return state_->name;
}

bool SleepingChild::has_ended() {
    return state_->sleeper.has_ended();
}

void SleepingChild::end() {
    state_->sleeper.end();
}

}  // namespace contract
