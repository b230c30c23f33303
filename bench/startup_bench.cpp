// Start-up to banner: how long the built installer takes from process start to the first
// banner line on its console (data layer start-up and key derivation included), for the
// unbundled program and for the bundle (which unpacks first). Prints its figures.
//
//   startup_bench <program> [runs, default 5]
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Starts the program in a fresh sandbox and returns the seconds until its first output byte.
double time_to_banner(const std::string& program, const std::filesystem::path& sandbox) {
    // Each run has its own sandbox, so nothing a previous run left behind (an unpacked bundle,
    // data files) can speed it up. The child's environment holds only these four variables, all
    // pointing inside the sandbox.
    std::filesystem::create_directories(sandbox / "tmp");
    const std::string program_files = "ProgramFiles=" + (sandbox / "ProgramFiles").string();
    const std::string app_data = "APPDATA=" + (sandbox / "AppData").string();
    const std::string home = "HOME=" + (sandbox / "home").string();
    const std::string tmpdir = "TMPDIR=" + (sandbox / "tmp").string();
    std::vector<char*> envp{const_cast<char*>(program_files.c_str()),
                            const_cast<char*>(app_data.c_str()), const_cast<char*>(home.c_str()),
                            const_cast<char*>(tmpdir.c_str()), nullptr};
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input and error go to /dev/null, so only standard output counts as the banner and
    // nothing waits for input.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    // The clock starts before the spawn, so the cost of starting the process is counted.
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    if (posix_spawn(&child, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) {
        std::fprintf(stderr, "cannot start %s\n", program.c_str());
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write end. Otherwise read() would never see end-of-file if the
    // child exits without writing, and would block for good.
    close(pipe_fds[1]);
    char byte = 0;
    const bool got = read(pipe_fds[0], &byte, 1) == 1;
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The program is killed as soon as its first byte arrives, since the rest of its run is not
    // measured. waitpid then reaps it.
    kill(child, SIGKILL);
    close(pipe_fds[0]);
    waitpid(child, nullptr, 0);
    if (!got) {
        std::fprintf(stderr, "%s wrote no banner\n", program.c_str());
        std::exit(1);
    }
    return elapsed;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: startup_bench <program> [runs]\n");
        return 2;
    }
    // posix_spawn does not search PATH, so the argument is taken as a path.
    const std::string program = std::filesystem::absolute(argv[1]).string();
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    const auto root =
        std::filesystem::temp_directory_path() / ("startup-bench-" + std::to_string(getpid()));
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        times.push_back(time_to_banner(program, root / std::to_string(run)));
    }
    std::filesystem::remove_all(root);
    // Sorting puts the median at the middle index. With an even count it is the upper of the two
    // middle values: four runs report times[2].
    std::sort(times.begin(), times.end());
    std::printf("start-up to banner of %s over %d runs: median %.1f ms, min %.1f ms, max %.1f ms\n",
                std::filesystem::path(program).filename().c_str(), runs,
                times[times.size() / 2] * 1000, times.front() * 1000, times.back() * 1000);
    return 0;
}
