// Path text helpers in the platform's native form: backslashes on Windows, slashes elsewhere.
// Paths travel through the program as UTF-8 strings so that they print exactly as shown.
#pragma once

#include <string>
#include <string_view>

namespace platform {

#ifdef _WIN32
inline constexpr char PATH_SEPARATOR = '\\';
#else
inline constexpr char PATH_SEPARATOR = '/';
#endif

// Joins with exactly one separator between the parts.
std::string join_path(std::string_view base, std::string_view name);

// The folder that contains path ("" when there is none).
std::string parent_path(std::string_view path);

// The last component of path.
std::string file_name(std::string_view path);

// Whether `inner` is `outer` or lies somewhere below it, told from the text alone: both must be
// final paths (Platform::final_path) for the answer to say where things really are.
bool lies_within(std::string_view inner, std::string_view outer);

}  // namespace platform
