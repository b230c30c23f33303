// A small Windows program that the Win32 platform tests and the Wine end-to-end run drive:
//   echo <file> [arguments...]        writes its raw command line and the arguments that the C
//                                     runtime parsed from it to <file> (UTF-8, one per line)
//   exit <status>                     ends with that exit status
//   sleep <seconds>                   waits, then ends with status 0
//   notices <file> <pid> <count> <s>  reads and dismisses <count> message boxes of process <pid>
//                                     within <s> seconds
//   run <file> <s> <program> [args]   runs <program>, reading and dismissing every message box it
//                                     shows, and ends with its exit status (124 after <s> seconds)
//   code-pages <file>                 in a console with code page 850, writes to <file> the
//                                     console's output code page while a platform object lives,
//                                     then after it is gone (one number a line)
//   console-text <file> <text>        in a console with code page 850, writes <text> and a line
//                                     end through a platform object, then writes to <file> the
//                                     line the console shows, read back from its screen
//   guard <name>                      tries to take the installer guard <name> as an installer
//                                     would: ends with 0 when it got it, 3 when another holds it
//   hold <file> <ms> <ready> [share-delete]
//                                     holds <file> open for reading, as a virus scanner would,
//                                     sharing reading and writing (and deleting only with
//                                     share-delete), writes <ready> once it holds it, lets go
//                                     after <ms> milliseconds and ends with 0
// Each message box read is appended to <file> as "TITLE", its title, "TEXT", its text, "END".
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cwchar>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/command_line.h"
#include "platform/os_platform.h"
#include "platform/win32/win32_text.h"

namespace {

using platform::win32::to_utf8;
using platform::win32::to_wide;

constexpr int STATIC_TEXT_ID = 0xFFFF;

void append_to(const std::wstring& file, const std::string& text) {
    FILE* out = _wfopen(file.c_str(), L"ab");
    if (out == nullptr) {
        std::fwprintf(stderr, L"cannot write %ls\n", file.c_str());
        std::exit(2);
    }
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
}

std::wstring window_text(HWND window) {
    const int length = GetWindowTextLengthW(window);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int got = GetWindowTextW(window, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
    return text;
}

// The message text: the dialog's static text item, or else its longest static control.
std::wstring message_text(HWND dialog) {
    if (HWND item = GetDlgItem(dialog, STATIC_TEXT_ID)) {
        return window_text(item);
    }
    std::wstring longest;
    EnumChildWindows(
        dialog,
        [](HWND child, LPARAM found) -> BOOL {
            wchar_t class_name[64] = {};
            GetClassNameW(child, class_name, 64);
            if (_wcsicmp(class_name, L"Static") == 0) {
                std::wstring text = window_text(child);
                auto* best = reinterpret_cast<std::wstring*>(found);
                if (text.size() > best->size()) {
                    *best = text;
                }
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&longest));
    return longest;
}

struct DialogSearch {
    DWORD process_id;
    HWND found;
};

HWND find_message_box(DWORD process_id) {
    DialogSearch search{process_id, nullptr};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* search = reinterpret_cast<DialogSearch*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            wchar_t class_name[16] = {};
            GetClassNameW(window, class_name, 16);
            if (owner == search->process_id && std::wcscmp(class_name, L"#32770") == 0 &&
                IsWindowVisible(window)) {
                search->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Records one message box and presses its OK button; true when one was handled.
bool dismiss_one(DWORD process_id, const std::wstring& log, std::set<HWND>& handled) {
    HWND dialog = find_message_box(process_id);
    if (dialog == nullptr || handled.count(dialog) != 0) {
        return false;
    }
    // Give the box a moment to lay out its controls before reading them.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::string record = "TITLE\n" + to_utf8(window_text(dialog), "title") + "\nTEXT\n" +
                               to_utf8(message_text(dialog), "text") + "\nEND\n";
    append_to(log, record);
    handled.insert(dialog);
    if (HWND ok = GetDlgItem(dialog, IDOK)) {
        SendMessageW(ok, BM_CLICK, 0, 0);
    } else {
        PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    }
    return true;
}

int echo(int argc, wchar_t** argv) {
    std::string lines = to_utf8(GetCommandLineW(), "command line") + "\n";
    for (int i = 3; i < argc; ++i) {
        lines += to_utf8(argv[i], "argument") + "\n";
    }
    append_to(argv[2], lines);
    return 0;
}

int notices(const std::wstring& log, DWORD process_id, int count, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::set<HWND> handled;
    int done = 0;
    while (done < count && std::chrono::steady_clock::now() < deadline) {
        if (dismiss_one(process_id, log, handled)) {
            ++done;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    return done == count ? 0 : 1;
}

int run(const std::wstring& log, double seconds, int argc, wchar_t** argv, int first) {
    std::vector<std::string> arguments;
    for (int i = first + 1; i < argc; ++i) {
        arguments.push_back(to_utf8(argv[i], "argument"));
    }
    const std::string program = to_utf8(argv[first], "program");
    std::wstring command_line =
        to_wide(platform::join_windows_command_line(program, arguments), "command line");
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    if (!CreateProcessW(argv[first], command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &child)) {
        std::fwprintf(stderr, L"cannot start %ls: error %lu\n", argv[first], GetLastError());
        return 125;
    }
    CloseHandle(child.hThread);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::set<HWND> handled;
    while (WaitForSingleObject(child.hProcess, 50) == WAIT_TIMEOUT) {
        if (std::chrono::steady_clock::now() > deadline) {
            TerminateProcess(child.hProcess, 124);
            WaitForSingleObject(child.hProcess, 5000);
            CloseHandle(child.hProcess);
            return 124;
        }
        dismiss_one(child.dwProcessId, log, handled);
    }
    DWORD status = 0;
    GetExitCodeProcess(child.hProcess, &status);
    CloseHandle(child.hProcess);
    return static_cast<int>(status);
}

int code_pages(const std::wstring& file) {
    if (!SetConsoleOutputCP(850)) {
        std::fwprintf(stderr, L"cannot set the console code page: error %lu\n", GetLastError());
        return 2;
    }
    std::string pages;
    {
        const auto os = platform::make_os_platform();
        pages += std::to_string(GetConsoleOutputCP()) + "\n";
    }
    pages += std::to_string(GetConsoleOutputCP()) + "\n";
    append_to(file, pages);
    return 0;
}

int console_text(const std::wstring& file, const std::wstring& text) {
    if (!SetConsoleOutputCP(850)) {
        std::fwprintf(stderr, L"cannot set the console code page: error %lu\n", GetLastError());
        return 2;
    }
    {
        const auto os = platform::make_os_platform();
        os->write_console(to_utf8(text, "text") + "\n");
        os->flush_console();
    }
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO screen{};
    if (!GetConsoleScreenBufferInfo(out, &screen) || screen.dwCursorPosition.Y < 1) {
        std::fwprintf(stderr, L"cannot read the console: error %lu\n", GetLastError());
        return 2;
    }
    std::wstring shown(static_cast<std::size_t>(screen.dwSize.X), L' ');
    DWORD read = 0;
    const COORD line_start{0, static_cast<SHORT>(screen.dwCursorPosition.Y - 1)};
    if (!ReadConsoleOutputCharacterW(out, shown.data(), static_cast<DWORD>(shown.size()),
                                     line_start, &read)) {
        std::fwprintf(stderr, L"cannot read the console: error %lu\n", GetLastError());
        return 2;
    }
    shown.resize(read);
    while (!shown.empty() && shown.back() == L' ') {
        shown.pop_back();
    }
    append_to(file, to_utf8(shown, "the console line"));
    return 0;
}

int try_guard(const std::wstring& name) {
    const auto os = platform::make_os_platform();
    return os->try_acquire_installer_guard(to_utf8(name, "guard name")) != nullptr ? 0 : 3;
}

int hold(const std::wstring& file, DWORD milliseconds, const std::wstring& ready,
         bool share_delete) {
    const DWORD sharing =
        FILE_SHARE_READ | FILE_SHARE_WRITE | (share_delete ? FILE_SHARE_DELETE : 0);
    const HANDLE held = CreateFileW(file.c_str(), GENERIC_READ, sharing, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE) {
        std::fwprintf(stderr, L"cannot hold %ls: error %lu\n", file.c_str(), GetLastError());
        return 2;
    }
    append_to(ready, "held\n");
    Sleep(milliseconds);
    CloseHandle(held);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode == L"echo" && argc >= 3) {
        return echo(argc, argv);
    }
    if (mode == L"exit" && argc == 3) {
        return _wtoi(argv[2]);
    }
    if (mode == L"sleep" && argc == 3) {
        Sleep(static_cast<DWORD>(_wtof(argv[2]) * 1000));
        return 0;
    }
    if (mode == L"notices" && argc == 6) {
        return notices(argv[2], static_cast<DWORD>(_wtoi(argv[3])), _wtoi(argv[4]), _wtof(argv[5]));
    }
    if (mode == L"run" && argc >= 5) {
        return run(argv[2], _wtof(argv[3]), argc, argv, 4);
    }
    if (mode == L"code-pages" && argc == 3) {
        return code_pages(argv[2]);
    }
    if (mode == L"console-text" && argc == 4) {
        return console_text(argv[2], argv[3]);
    }
    if (mode == L"guard" && argc == 3) {
        return try_guard(argv[2]);
    }
    if (mode == L"hold" && (argc == 5 || (argc == 6 && std::wstring(argv[5]) == L"share-delete"))) {
        return hold(argv[2], static_cast<DWORD>(_wtoi(argv[3])), argv[4], argc == 6);
    }
    std::fputs(
        "usage: win32_test_helper echo|exit|sleep|notices|run|code-pages|console-text|guard|hold "
        "...\n",
        stderr);
    return 2;
}
