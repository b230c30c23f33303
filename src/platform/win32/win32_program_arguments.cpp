// The program's arguments on Windows, split from the wide command line by the system's own rule
// (the one the C runtime follows); see program_arguments.h.
#include <windows.h>
// shellapi.h needs the types of windows.h first.
#include <shellapi.h>

#include "platform/program_arguments.h"
#include "platform/win32/win32_errors.h"
#include "platform/win32/win32_handles.h"
#include "platform/win32/win32_text.h"

namespace platform {

std::vector<std::string> program_arguments(int, char**) {
    int count = 0;
    win32::LocalMemory<wchar_t**> items;
    *items.out() = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (items.get() == nullptr) {
        win32::throw_last_error("cannot read the command line");
    }
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i) {
        arguments.push_back(win32::to_utf8(items.get()[i], "argument " + std::to_string(i)));
    }
    return arguments;
}

}  // namespace platform
