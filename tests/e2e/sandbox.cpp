// End-to-end sandbox; see sandbox.h.
#include "sandbox.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

namespace test_support {

Sandbox::Sandbox() {
    for (const char* folder : {"ProgramFiles", "AppData", "home", "tmp"}) {
        std::filesystem::create_directories(folder_.path() / folder);
    }
}

std::string Sandbox::path(const std::string& relative) const {
    return relative.empty() ? folder_.path().string() : folder_ / relative;
}

RunResult Sandbox::run(const std::string& program, const std::string& working_directory,
                       const std::vector<std::string>& arguments,
                       const std::map<std::string, std::string>& extra_environment) const {
    std::map<std::string, std::string> environment{
        {"PATH", "/usr/bin:/bin"}, {"ProgramFiles", program_files()}, {"APPDATA", app_data()},
        {"HOME", home()},          {"TMPDIR", path("tmp")},           {"LANG", "C.UTF-8"},
    };
    for (const auto& [name, value] : extra_environment) {
        environment[name] = value;
    }
    std::vector<std::string> environment_storage;
    for (const auto& [name, value] : environment) {
        environment_storage.push_back(name + "=" + value);
    }
    std::vector<std::string> argv_storage{program};
    argv_storage.insert(argv_storage.end(), arguments.begin(), arguments.end());
    auto pointers = [](std::vector<std::string>& storage) {
        std::vector<char*> result;
        for (auto& item : storage) {
            result.push_back(item.data());
        }
        result.push_back(nullptr);
        return result;
    };
    auto argv = pointers(argv_storage);
    auto envp = pointers(environment_storage);

    const std::string out_file = path("run.out");
    const std::string err_file = path("run.err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_file.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_file.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addchdir_np(&actions, working_directory.c_str());
    pid_t child = 0;
    const int spawn_error =
        posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawn_error != 0) {
        throw std::runtime_error("cannot start " + program);
    }
    int status = 0;
    waitpid(child, &status, 0);
    RunResult result;
    result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = read_file(out_file);
    result.err = read_file(err_file);
    return result;
}

}  // namespace test_support
