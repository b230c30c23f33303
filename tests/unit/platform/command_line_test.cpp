// Windows command-line quoting: exact lines for typical and awkward items, and a check that the
// C runtime's parsing rules give every argument back unchanged.
#include "platform/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct QuotingCase {
    const char* name;
    std::string program;
    std::vector<std::string> arguments;
    std::string expected;
};

const std::vector<QuotingCase> QUOTING_CASES = {
    {"setup with install folder",
     R"(C:\Temp\Marvisto-installer.exe)",
     {"/S", R"(/D=C:\Program Files\Marvisto\Marvisto-APP)"},
     R"(C:\Temp\Marvisto-installer.exe /S "/D=C:\Program Files\Marvisto\Marvisto-APP")"},
    {"program path with a space",
     R"(C:\Program Files\Kelmora\setup.exe)",
     {"/S"},
     R"("C:\Program Files\Kelmora\setup.exe" /S)"},
    {"no arguments", "setup.exe", {}, "setup.exe"},
    {"empty argument", "p", {"", "x"}, R"(p "" x)"},
    {"tab", "p", {"a\tb"}, "p \"a\tb\""},
    {"quote without space is escaped, not enclosed", "p", {R"(a"b)"}, R"(p a\"b)"},
    {"quote and space", "p", {R"(say "hi")"}, R"(p "say \"hi\"")"},
    {"backslashes before a quote are doubled", "p", {R"(a\\"b)"}, R"(p a\\\\\"b)"},
    {"trailing backslash in an enclosed item is doubled",
     "p",
     {R"(C:\Program Files\)"},
     R"(p "C:\Program Files\\")"},
    {"trailing backslash in a bare item stays", "p", {R"(C:\dir\)"}, R"(p C:\dir\)"},
    {"backslashes elsewhere stay", "p", {R"(\\server\share\a b)"}, R"(p "\\server\share\a b")"},
};

// The Microsoft C runtime's rules for the arguments after the program name.
std::vector<std::string> parse_arguments(const std::string& arguments_text) {
    std::vector<std::string> items;
    std::size_t i = 0;
    while (true) {
        while (i < arguments_text.size() &&
               (arguments_text[i] == ' ' || arguments_text[i] == '\t')) {
            ++i;
        }
        if (i == arguments_text.size()) {
            return items;
        }
        std::string item;
        bool in_quotes = false;
        while (i < arguments_text.size() &&
               (in_quotes || (arguments_text[i] != ' ' && arguments_text[i] != '\t'))) {
            std::size_t backslashes = 0;
            while (i < arguments_text.size() && arguments_text[i] == '\\') {
                ++backslashes;
                ++i;
            }
            if (i < arguments_text.size() && arguments_text[i] == '"') {
                item.append(backslashes / 2, '\\');
                if (backslashes % 2 == 1) {
                    item += '"';
                } else {
                    in_quotes = !in_quotes;
                }
                ++i;
            } else {
                item.append(backslashes, '\\');
                if (i < arguments_text.size() &&
                    (in_quotes || (arguments_text[i] != ' ' && arguments_text[i] != '\t'))) {
                    item += arguments_text[i++];
                }
            }
        }
        items.push_back(item);
    }
}

TEST(WindowsCommandLine, QuotesEachItemAsTheCRuntimeExpects) {
    for (const QuotingCase& c : QUOTING_CASES) {
        SCOPED_TRACE(c.name);
        const std::string line = platform::join_windows_command_line(c.program, c.arguments);
        EXPECT_EQ(line, c.expected);
    }
}

TEST(WindowsCommandLine, CRuntimeParsingGivesTheArgumentsBack) {
    const std::vector<std::vector<std::string>> argument_lists = {
        {"/S", R"(/D=C:\Program Files\Marvisto\Marvisto-APP)"},
        {"", "\t", " ", R"(")", R"(\)", R"(\")", R"(\\")", R"(a\\b\)", R"(a b\\)"},
        {R"(say "hi" \"there\")", R"(C:\Program Files\)", R"(\\server\share)"},
    };
    for (const auto& arguments : argument_lists) {
        const std::string line = platform::join_windows_command_line("p", arguments);
        ASSERT_EQ(line.substr(0, 2), "p ");
        EXPECT_EQ(parse_arguments(line.substr(2)), arguments) << line;
    }
}

}  // namespace
