// End-to-end sandbox; see sandbox.h.
#include "sandbox.h"

#include <filesystem>

#include "running_program.h"
#include "sql_data/variants.h"

namespace test_support {

// Lies under the sandbox home's Documents folder and is named by APP_NAME_SIMPLE.
std::string Sandbox::quarantine_folder() const {
    return home() + "/Documents/" + std::string(sql_data::APP_NAME_SIMPLE);
}

Sandbox::Sandbox() {
    // The four folders the environment points programs at exist from the start, so a run finds
    // them already made.
    for (const char* folder : {"ProgramFiles", "AppData", "home", "tmp"}) {
        std::filesystem::create_directories(folder_.path() / folder);
    }
}

std::string Sandbox::path(const std::string& relative) const {
    // An empty path gives the sandbox root.
    return relative.empty() ? folder_.path().string() : folder_ / relative;
}

std::vector<std::string> Sandbox::environment(
    const std::map<std::string, std::string>& extra_environment) const {
    std::map<std::string, std::string> variables{
        {"PATH", "/usr/bin:/bin"}, {"ProgramFiles", program_files()}, {"APPDATA", app_data()},
        {"HOME", home()},          {"TMPDIR", path("tmp")},           {"LANG", "C.UTF-8"},
    };
    // An extra variable replaces a base one of the same name, as ProgramFiles is replaced in the
    // start-up tests.
    for (const auto& [name, value] : extra_environment) {
        variables[name] = value;
    }
    std::vector<std::string> entries;
    // The std::map yields the entries sorted by name.
    for (const auto& [name, value] : variables) {
        entries.push_back(name + "=" + value);
    }
    return entries;
}

RunResult Sandbox::run(const std::string& program, const std::string& working_directory,
                       const std::vector<std::string>& arguments,
                       const std::map<std::string, std::string>& extra_environment) const {
    // Stdin is left closed by default, and finish() waits for the exit.
    return RunningProgram(program, working_directory, arguments, environment(extra_environment))
        .finish();
}

}  // namespace test_support
