// Windows command-line quoting; see command_line.h.
#include "platform/command_line.h"

namespace platform {
namespace {

bool needs_enclosing_quotes(const std::string& item) {
    return item.empty() || item.find_first_of(" \t") != std::string::npos;
}

void append_quoted(std::string& line, const std::string& item) {
    const bool enclose = needs_enclosing_quotes(item);
    if (enclose) {
        line += '"';
    }
    std::size_t pending_backslashes = 0;
    for (const char c : item) {
        if (c == '\\') {
            ++pending_backslashes;
            continue;
        }
        if (c == '"') {
            // Each backslash before a quote is doubled, and the quote itself is escaped.
            line.append(pending_backslashes * 2 + 1, '\\');
        } else {
            line.append(pending_backslashes, '\\');
        }
        pending_backslashes = 0;
        line += c;
    }
    // Backslashes before the closing quote would escape it unless doubled.
    line.append(enclose ? pending_backslashes * 2 : pending_backslashes, '\\');
    if (enclose) {
        line += '"';
    }
}

}  // namespace

std::string join_windows_command_line(const std::string& program,
                                      const std::vector<std::string>& arguments) {
    std::string line;
    append_quoted(line, program);
    for (const std::string& argument : arguments) {
        line += ' ';
        append_quoted(line, argument);
    }
    return line;
}

}  // namespace platform
