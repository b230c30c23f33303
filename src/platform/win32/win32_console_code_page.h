// The console's output code page, switched for as long as the owner lives and put back after:
// the console belongs to the operator, whose later programs print in the code page they had.
#pragma once

namespace platform::win32 {

class ConsoleOutputCodePage {
  public:
    // Switches to code_page (a Windows code page number such as CP_UTF8); without a console,
    // or when the switch is refused, nothing changes and nothing is put back.
    explicit ConsoleOutputCodePage(unsigned int code_page);
    ConsoleOutputCodePage(const ConsoleOutputCodePage&) = delete;
    ConsoleOutputCodePage& operator=(const ConsoleOutputCodePage&) = delete;
    ~ConsoleOutputCodePage();

  private:
    // 0: nothing to put back.
    unsigned int previous_;
};

}  // namespace platform::win32
