// Process table and child programs of the Windows platform: a Toolhelp snapshot for the listing
// (a process is named by its executable's file name), one process handle to end a process and
// to wait for it with a limit, and CreateProcessW with the command line quoted for the child's
// C runtime.
#include <windows.h>
// tlhelp32.h needs the types of windows.h first.
#include <tlhelp32.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <utility>

#include "platform/command_line.h"
#include "platform/errors.h"
#include "platform/win32/win32_errors.h"
#include "platform/win32/win32_handles.h"
#include "platform/win32/win32_platform.h"
#include "platform/win32/win32_text.h"

namespace platform {
namespace {

std::optional<std::string> process_name(const PROCESSENTRY32W& entry) {
    if (entry.szExeFile[0] == L'\0') {
        return std::nullopt;
    }
    try {
        return win32::to_utf8(entry.szExeFile, "a process name");
    } catch (const OsError&) {
        // A name that is not valid text cannot match a product name; treat it as unknown.
        return std::nullopt;
    }
}

DWORD timeout_milliseconds(double seconds) {
    if (seconds <= 0) {
        return 0;
    }
    return static_cast<DWORD>(
        std::min(std::round(seconds * 1000.0), static_cast<double>(INFINITE - 1)));
}

std::string still_running_text(ProcessId pid, double timeout_seconds) {
    return "process " + std::to_string(pid) + " is still running after " +
           std::to_string(static_cast<long>(std::lround(timeout_seconds))) + " seconds";
}

std::string terminate_context(ProcessId pid) {
    return "cannot terminate process " + std::to_string(pid);
}

// A process held through one handle, opened with the rights to end it and to wait for it. While
// the handle is open, Windows does not hand the process's id to another process.
class HandleProcess final : public RunningProcess {
  public:
    HandleProcess(ProcessId pid, win32::UniqueHandle process)
        : pid_(pid), process_(std::move(process)) {}

    void terminate() override {
        if (!::TerminateProcess(process_.get(), 1)) {
            win32::throw_last_error(terminate_context(pid_));
        }
    }

    void wait(double timeout_seconds) override {
        switch (::WaitForSingleObject(process_.get(), timeout_milliseconds(timeout_seconds))) {
            case WAIT_OBJECT_0:
                return;
            case WAIT_TIMEOUT:
                throw OsError(still_running_text(pid_, timeout_seconds));
            default:
                win32::throw_last_error("cannot wait for process " + std::to_string(pid_));
        }
    }

  private:
    ProcessId pid_;
    win32::UniqueHandle process_;
};

}  // namespace

ProcessId Win32Platform::current_process_id() {
    return static_cast<ProcessId>(::GetCurrentProcessId());
}

std::vector<ProcessInfo> Win32Platform::list_processes() {
    const std::string context = "cannot list processes";
    win32::UniqueHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot.valid()) {
        win32::throw_last_error(context);
    }
    std::vector<ProcessInfo> processes;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    if (!::Process32FirstW(snapshot.get(), &entry)) {
        win32::throw_last_error(context);
    }
    do {
        processes.push_back(
            ProcessInfo{static_cast<ProcessId>(entry.th32ProcessID), process_name(entry)});
        entry.dwSize = sizeof entry;
    } while (::Process32NextW(snapshot.get(), &entry));
    const DWORD error = ::GetLastError();
    if (error != ERROR_NO_MORE_FILES) {
        win32::throw_os_error(context, error);
    }
    return processes;
}

std::unique_ptr<RunningProcess> Win32Platform::open_process(ProcessId pid) {
    win32::UniqueHandle process(::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid));
    if (!process.valid()) {
        win32::throw_last_error(terminate_context(pid));
    }
    return std::make_unique<HandleProcess>(pid, std::move(process));
}

int Win32Platform::run_program(const std::string& program,
                               const std::vector<std::string>& arguments) {
    const std::string context = "cannot start '" + program + "'";
    const std::wstring application = win32::to_wide(program, "program '" + program + "'");
    std::wstring command_line = win32::to_wide(join_windows_command_line(program, arguments),
                                               "the command line of '" + program + "'");

    std::fflush(stdout);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    // No new console: the child writes to the installer's console window.
    if (!::CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0,
                          nullptr, nullptr, &startup, &started)) {
        win32::throw_last_error(context);
    }
    win32::UniqueHandle process(started.hProcess);
    win32::UniqueHandle thread(started.hThread);
    if (::WaitForSingleObject(process.get(), INFINITE) != WAIT_OBJECT_0) {
        win32::throw_last_error("cannot wait for '" + program + "'");
    }
    DWORD exit_code = 0;
    if (!::GetExitCodeProcess(process.get(), &exit_code)) {
        win32::throw_last_error("cannot read the exit status of '" + program + "'");
    }
    return static_cast<int>(exit_code);
}

}  // namespace platform
