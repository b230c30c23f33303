// Copies of the unbundled installer; see installer_copy.h.
#include "installer_copy.h"

#include <filesystem>

#include "sql_data/variants.h"

namespace test_support {

namespace fs = std::filesystem;

// Built once on first call and returned by reference; callers that add files copy it first, as
// copy_unbundled_installer does.
const std::vector<std::string>& payload_tool_files() {
    static const std::vector<std::string> files = {
        "sqlite3.exe", "sqlite3_analyzer.exe", "sqldiff.exe", "kelmapi.exe", "PDFtoPrinter.exe"};
    return files;
}

std::string copy_unbundled_installer(const std::string& folder, const std::string& program_name) {
    // Payload files are taken from the folder that holds the built installer.
    const fs::path built_program = INSTALLER_PROGRAM;
    const fs::path build_bin = built_program.parent_path();
    fs::create_directories(folder);
    std::vector<std::string> payload = payload_tool_files();
    payload.emplace_back(sql_data::APP_FILE);
    for (const std::string& name : payload) {
        // copy_file with default options throws when a target already exists or a source is
        // missing, so folder must not already hold these files.
        fs::copy_file(build_bin / name, fs::path(folder) / name);
    }
    const fs::path program = fs::path(folder) / program_name;
    fs::copy_file(built_program, program);
    return program.string();
}

}  // namespace test_support
