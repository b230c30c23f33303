// The Windows side of the platform contract tests' OS helpers; see contract_os.h. The child
// programs are win32_test_helper.exe, built beside the tests.
#include <windows.h>

#include <stdexcept>

#include "contract_os.h"
#include "platform/command_line.h"
#include "platform/os_platform.h"
#include "platform/path_text.h"
#include "platform/win32/win32_errors.h"
#include "platform/win32/win32_handles.h"
#include "platform/win32/win32_text.h"

namespace contract {

namespace {

// Looks for the helper in the folder of the running test executable, through a platform object
// made for this call alone.
std::string helper_program() {
    return platform::join_path(
        platform::parent_path(platform::make_os_platform()->executable_path()),
        "win32_test_helper.exe");
}

}  // namespace

std::string missing_file_reason() {
    return platform::win32::error_text(ERROR_FILE_NOT_FOUND);
}
std::int64_t missing_file_code() {
    return ERROR_FILE_NOT_FOUND;
}
// A missing folder gets the ERROR_PATH_NOT_FOUND wording, which differs from the missing file's
// ERROR_FILE_NOT_FOUND wording.
std::string missing_folder_reason() {
    return platform::win32::error_text(ERROR_PATH_NOT_FOUND);
}
std::string no_such_process_reason() {
    return platform::win32::error_text(ERROR_INVALID_PARAMETER);
}

platform::ProcessId own_process_id() {
    return GetCurrentProcessId();
}

// The helper's first argument picks its mode: "exit", "echo" or "sleep".
ProgramCall exiting_with(int status) {
    return {helper_program(), {"exit", std::to_string(status)}};
}

EchoCall echoing(const std::string& out, const std::vector<std::string>& arguments) {
    EchoCall echo{{helper_program(), {"echo", out}}, ""};
    echo.call.arguments.insert(echo.call.arguments.end(), arguments.begin(), arguments.end());
    // The expected text starts with the whole command line joined from the program, "echo", `out`
    // and the arguments. For example, arguments {"a b"} expect that line, then "a b\n".
    echo.expected_output =
        platform::join_windows_command_line(echo.call.program, echo.call.arguments) + "\n";
    for (const auto& argument : arguments) {
        echo.expected_output += argument + "\n";
    }
    return echo;
}

struct SleepingChild::State {
    std::string name = "win32_test_helper.exe";
    platform::win32::UniqueHandle process;
    DWORD pid = 0;
};

// `folder` is unused here, because the helper already runs under its own listed name. `line` is a
// mutable wstring because CreateProcessW may write into its command-line buffer.
SleepingChild::SleepingChild(const std::string&) : state_(std::make_unique<State>()) {
    const std::string program = helper_program();
    std::wstring line = platform::win32::to_wide(
        platform::join_windows_command_line(program, {"sleep", "120"}), "command line");
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(platform::win32::to_wide(program, "program").c_str(), line.data(), nullptr,
                        nullptr, FALSE, 0, nullptr, nullptr, &startup, &started)) {
        throw std::runtime_error("cannot start " + program + ": " +
                                 platform::win32::error_text(GetLastError()));
    }
    // The thread handle is never used, so it is closed at once; only the process handle is kept,
    // for waiting and terminating.
    CloseHandle(started.hThread);
    state_->process = platform::win32::UniqueHandle(started.hProcess);
    state_->pid = started.dwProcessId;
}

SleepingChild::~SleepingChild() {
    end();
}

platform::ProcessId SleepingChild::pid() const {
    return state_->pid;
}

const std::string& SleepingChild::name() const {
    return state_->name;
}

// An invalid handle means end() already ran; otherwise a zero-timeout wait asks whether the
// process object is signalled.
bool SleepingChild::has_ended() {
    return !state_->process.valid() ||
           WaitForSingleObject(state_->process.get(), 0) == WAIT_OBJECT_0;
}

void SleepingChild::end() {
    if (state_->process.valid()) {
        TerminateProcess(state_->process.get(), 1);
        // Waits until the process is really gone before dropping the handle, and reset() makes
        // later calls, such as the destructor's, do nothing.
        WaitForSingleObject(state_->process.get(), INFINITE);
        state_->process.reset();
    }
}

}  // namespace contract
