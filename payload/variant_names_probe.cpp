// Compiled at configure time and never run: embeds the variant's names as one marked string that
// CMake reads back from the binary, so the build takes them from variants.h and keeps no copy.
#include <array>
#include <cstddef>
#include <string_view>

#include "sql_data/variants.h"

namespace {

using sql_data::APP_FILE;
using sql_data::APP_NAME;
using sql_data::APP_NAME_SIMPLE;

// ':' cannot occur in a Windows file name, so it separates the fields unambiguously.
constexpr std::string_view PREFIX = "INSTALLER_VARIANT_NAMES:";
constexpr std::string_view SEPARATOR = ":";
constexpr std::string_view SUFFIX = ":END";
constexpr std::size_t MARKER_SIZE = PREFIX.size() + APP_NAME_SIMPLE.size() + SEPARATOR.size() +
                                    APP_FILE.size() + SEPARATOR.size() + APP_NAME.size() +
                                    SUFFIX.size();

constexpr std::array<char, MARKER_SIZE + 1> make_marker() {
    std::array<char, MARKER_SIZE + 1> marker{};
    std::size_t at = 0;
    for (const std::string_view part :
         {PREFIX, APP_NAME_SIMPLE, SEPARATOR, APP_FILE, SEPARATOR, APP_NAME, SUFFIX}) {
        for (const char c : part) {
            marker[at++] = c;
        }
    }
    return marker;
}

constexpr std::array<char, MARKER_SIZE + 1> MARKER = make_marker();

}  // namespace

// Indexing with a run-time value keeps the whole marker in the binary.
int main(int argc, char**) {
    return MARKER[static_cast<std::size_t>(argc) % MARKER.size()];
}
