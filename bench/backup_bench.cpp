// Backup throughput: the platform's chunked content copy of a large database file beside the
// system's `cp` on the same file, with peak memory of each. Prints its figures.
//
//   backup_bench [size in MiB, default 1024] [folder, default $TMPDIR or /tmp]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/os_platform.h"
#include "platform/paths.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

long peak_kib_of_self() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void write_test_file(const std::string& path, std::size_t mib) {
    std::vector<char> chunk(1 << 20);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    unsigned state = 12345;
    for (std::size_t block = 0; block < mib; ++block) {
        for (auto& byte : chunk) {
            state = state * 1103515245u + 12345u;
            byte = static_cast<char>(state >> 24);
        }
        out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    }
    out.close();
    // Flushed before either copy starts, so that neither competes with its write-back.
    const int fd = open(path.c_str(), O_RDONLY);
    fsync(fd);
    close(fd);
}

struct CpFigures {
    double seconds;         // cp alone: the copy may still sit in the page cache
    double synced_seconds;  // cp, then the copy flushed to disk as the installer's copy is
    long peak_kib;
};

// Runs `cp`, then flushes its copy, and returns the timings and cp's peak memory.
CpFigures time_cp(const std::string& from, const std::string& to) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execlp("cp", "cp", from.c_str(), to.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    const double copied = seconds_since(start);
    const int fd = open(to.c_str(), O_RDONLY);
    fsync(fd);
    close(fd);
    return {copied, seconds_since(start), usage.ru_maxrss};
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1024;
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = argc > 2 ? argv[2] : (tmp != nullptr ? tmp : "/tmp");
    auto platform = platform::make_os_platform();
    const std::string work =
        platform::join_path(folder, "backup-bench-" + std::to_string(getpid()));
    platform->create_directories(work);
    const std::string database = platform::join_path(work, "database.db");
    write_test_file(database, mib);
    const long baseline_kib = peak_kib_of_self();

    const auto start = std::chrono::steady_clock::now();
    platform->copy_file(database, platform::join_path(work, "database-copy.bak"));
    const double ours = seconds_since(start);
    const long ours_kib = peak_kib_of_self();

    const CpFigures cp = time_cp(database, platform::join_path(work, "database-cp.bak"));
    platform->remove_tree(work);

    const double size = static_cast<double>(mib);
    std::printf("backup of a %zu MiB file\n", mib);
    std::printf(
        "  installer copy: %.2f s  %.0f MiB/s  peak RSS %ld KiB (before the copy %ld KiB), on "
        "disk\n",
        ours, size / ours, ours_kib, baseline_kib);
    std::printf("  cp:             %.2f s  %.0f MiB/s  peak RSS %ld KiB, page cache only\n",
                cp.seconds, size / cp.seconds, cp.peak_kib);
    std::printf("  cp, then fsync: %.2f s  %.0f MiB/s, on disk\n", cp.synced_seconds,
                size / cp.synced_seconds);
    return 0;
}
