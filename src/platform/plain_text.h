// Text helpers that every layer uses for messages and names: a list joined with a separator,
// and ASCII case folding. No OS is involved; they live here because every layer can see them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The items with `separator` between each two, e.g. "a, b, c"; "" for none.
std::string joined(const std::vector<std::string>& items, std::string_view separator = ", ");

// The text with A-Z lowered and every other byte kept, so that UTF-8 passes through unchanged:
// the folding SQLite uses for names, and the one process names are compared with.
std::string ascii_lowercase(std::string_view text);

}  // namespace platform
