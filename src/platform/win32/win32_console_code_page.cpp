// The console output code page switch; see win32_console_code_page.h.
#include "platform/win32/win32_console_code_page.h"

#include <windows.h>

namespace platform::win32 {

ConsoleOutputCodePage::ConsoleOutputCodePage(unsigned int code_page)
    : previous_(::GetConsoleOutputCP()) {
    if (previous_ != 0 && ::SetConsoleOutputCP(code_page) == 0) {
        previous_ = 0;
    }
}

ConsoleOutputCodePage::~ConsoleOutputCodePage() {
    if (previous_ != 0) {
        ::SetConsoleOutputCP(previous_);
    }
}

}  // namespace platform::win32
