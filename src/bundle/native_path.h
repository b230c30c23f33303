// Paths travel through the program as UTF-8 text; the standard library wants them as paths.
// These convert between the two without the narrow code page of Windows in the way.
#pragma once

#include <filesystem>
#include <string>

namespace bundle {

inline std::filesystem::path native_path(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string utf8_text(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace bundle
