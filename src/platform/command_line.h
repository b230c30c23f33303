// Joins a program and its arguments into one Windows command line, quoted so that the Microsoft
// C runtime's argument parser gives the child back exactly the items it was handed.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Items are separated by single spaces. An item that is empty or holds a space or a tab is
// enclosed in double quotes as a whole; a double quote inside an item becomes \" and the
// backslashes that precede a quote (an embedded one or the closing one) are doubled. Other
// items, backslashes included, pass unchanged.
std::string join_windows_command_line(const std::string& program,
                                      const std::vector<std::string>& arguments);

}  // namespace platform
