// Temporary folders and file helpers for tests; see temp_folder.h.
#include "temp_folder.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "platform/os_platform.h"

namespace test_support {

// The path is whatever the OS platform's create_private_temp_folder returns.
TempFolder::TempFolder() : path_(platform::make_os_platform()->create_private_temp_folder()) {}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // Owner rights are added back first so a test that made the folder read-only cannot stop
    // remove_all; both calls report into ignored and never throw.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

void write_file(const std::filesystem::path& path, const std::string& contents) {
    // Missing parent folders are made first, so a fixture may name a file deep in a new tree.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
    // Checked after the write, so failing to open and failing to write both throw.
    if (!out) {
        throw std::runtime_error("cannot write test file " + path.string());
    }
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read test file " + path.string());
    }
    // Binary mode and the stream iterators keep every byte, zeros and '\r' included.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace test_support
