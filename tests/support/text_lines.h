// Splitting console output and log files into lines for comparisons in tests.
#pragma once

#include <string>
#include <vector>

namespace test_support {

// The lines of text without their '\n'; a final newline ends the last line, it does not start
// an empty one.
std::vector<std::string> lines_of(const std::string& text);

}  // namespace test_support
