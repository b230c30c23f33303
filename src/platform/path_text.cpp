// Path text helpers; see path_text.h.
#include "platform/path_text.h"

namespace platform {
namespace {

bool is_separator(char c) {
#ifdef _WIN32
    return c == '\\' || c == '/';
#else
    return c == '/';
#endif
}

std::string_view trim_trailing_separators(std::string_view path) {
    while (path.size() > 1 && is_separator(path.back())) {
        path.remove_suffix(1);
    }
    return path;
}

}  // namespace

std::string join_path(std::string_view base, std::string_view name) {
    if (base.empty()) {
        return std::string(name);
    }
    std::string joined(base);
    if (!is_separator(joined.back())) {
        joined += PATH_SEPARATOR;
    }
    while (!name.empty() && is_separator(name.front())) {
        name.remove_prefix(1);
    }
    joined += name;
    return joined;
}

std::string parent_path(std::string_view path) {
    path = trim_trailing_separators(path);
    const auto last = path.find_last_of(PATH_SEPARATOR == '/' ? "/" : "\\/");
    if (last == std::string_view::npos) {
        return {};
    }
    if (last == 0) {
        return std::string(path.substr(0, 1));
    }
    return std::string(path.substr(0, last));
}

std::string file_name(std::string_view path) {
    path = trim_trailing_separators(path);
    const auto last = path.find_last_of(PATH_SEPARATOR == '/' ? "/" : "\\/");
    return std::string(last == std::string_view::npos ? path : path.substr(last + 1));
}

bool lies_within(std::string_view inner, std::string_view outer) {
    inner = trim_trailing_separators(inner);
    outer = trim_trailing_separators(outer);
    if (inner.size() < outer.size() || inner.substr(0, outer.size()) != outer) {
        return false;
    }
    // "/data/Kelmora2" does not lie within "/data/Kelmora"; a root such as "/" keeps its separator.
    return inner.size() == outer.size() || is_separator(outer.back()) ||
           is_separator(inner[outer.size()]);
}

}  // namespace platform
