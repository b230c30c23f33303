// Line splitting for tests; see text_lines.h.
#include "text_lines.h"

namespace test_support {

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::string::size_type start = 0;
    // Stops once start reaches the end, so "a\n\nb" gives a, an empty line and b, and empty text
    // gives no lines.
    while (start < text.size()) {
        const auto end = text.find('\n', start);
        // When end is npos, end - start is huge and substr takes the rest.
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return lines;
}

}  // namespace test_support
