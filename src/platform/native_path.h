// Paths travel through the program as UTF-8 text; the C++ library and the C runtime want them as
// std::filesystem::path. These convert between the two. On Windows, building a path from a
// narrow std::string would read it in the narrow code page (with this toolchain, byte by byte,
// whatever the manifest says), so a user folder such as "C:\Users\José" would not be found:
// every path handed to the library goes through native_path.
#pragma once

#include <filesystem>
#include <string>

namespace platform {

inline std::filesystem::path native_path(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string utf8_text(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace platform
