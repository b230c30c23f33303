// Whole-file helpers of the platform contract tests; see contract_os.h. Paths go through
// std::u8string so that a UTF-8 name means the same file on Windows, whose narrow paths are in
// the ANSI code page.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "contract_os.h"

namespace contract {

namespace {

// Builds the path from the bytes reinterpreted as char8_t, so std::filesystem decodes them as
// UTF-8; a plain std::string would be read in the ANSI code page on Windows, and a name like
// "données" would then name a different file.
std::filesystem::path native(const std::string& utf8) {
    return std::filesystem::path(
        std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

// Does the reverse of native(): it takes the path's UTF-8 form and copies its bytes unchanged, so
// returned names compare equal to the UTF-8 literals the tests made them from.
std::string utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

}  // namespace

void write_file(const std::string& path, const std::string& contents) {
    std::ofstream out(native(path), std::ios::binary | std::ios::trunc);
    out << contents;
    out.close();
    // Checked after close(), so a failure to open, to write or to flush on close all end in this
    // exception.
    if (!out) {
        throw std::runtime_error("cannot write test file " + path);
    }
}

std::string read_file(const std::string& path) {
    std::ifstream in(native(path), std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read test file " + path);
    }
    // Copies every byte up to end of file through the stream buffer; an empty file gives an empty
    // string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool is_folder(const std::string& path) {
    return std::filesystem::is_directory(native(path));
}

std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(native(folder))) {
        names.push_back(utf8(entry.path().filename()));
    }
    // directory_iterator yields entries in no set order and never lists "." or "..", so the names
    // are sorted by their UTF-8 bytes for stable comparisons; "été.db" comes after ASCII names
    // such as "unreadable".
    std::sort(names.begin(), names.end());
    return names;
}

void create_hard_link(const std::string& existing, const std::string& link) {
    std::filesystem::create_hard_link(native(existing), native(link));
}

// Only the three write bits are taken away; read and execute bits stay as they were.
void make_read_only(const std::string& path) {
    std::filesystem::permissions(native(path),
                                 std::filesystem::perms::owner_write |
                                     std::filesystem::perms::group_write |
                                     std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::remove);
}

}  // namespace contract
