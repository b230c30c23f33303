// Backup throughput: the installer's backup of a large database (settled through SQLite, then
// copied whole to a new file: staged, flushed, renamed) beside the system's `cp` followed by a
// flush of its copy, on the same file. The two alternate, A B A B, over several rounds, so that
// neither gains from running first or second; prints each round, the medians, the median ratio
// and the peak memory of each.
//
//   backup_bench [size in MiB, default 1024] [rounds, default 5] [folder, default $TMPDIR or /tmp]
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/os_platform.h"
#include "platform/path_text.h"
#include "sql_data/database_file.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

long peak_kib_of_self() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void flush_to_disk(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY);
    fsync(fd);
    close(fd);
}

// A database of about `mib` MiB of random blobs, flushed before any copy starts so that
// neither side competes with its write-back.
void write_test_database(const std::string& path, std::size_t mib) {
    {
        SQLite::Database db(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db.exec("CREATE TABLE blobs (data BLOB)");
        SQLite::Transaction transaction(db);
        SQLite::Statement insert(db, "INSERT INTO blobs VALUES (randomblob(1048576))");
        for (std::size_t block = 0; block < mib; ++block) {
            insert.exec();
            insert.reset();
        }
        transaction.commit();
    }
    flush_to_disk(path);
}

// Every step the installer takes for a backup.
double time_installer_backup(platform::Platform& platform, const std::string& database,
                             const std::string& backup) {
    const auto start = std::chrono::steady_clock::now();
    sql_data::settle_database(platform, database);
    platform.copy_to_new_file(database, backup);
    return seconds_since(start);
}

struct CpFigures {
    double seconds;
    long peak_kib;
};

// `cp`, then its copy flushed to disk, as the installer's copy is.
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
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "backup_bench: cp failed\n");
        std::exit(1);
    }
    flush_to_disk(to);
    return {seconds_since(start), usage.ru_maxrss};
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1024;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = argc > 3 ? argv[3] : (tmp != nullptr ? tmp : "/tmp");
    if (mib == 0 || rounds <= 0) {
        std::fprintf(stderr, "usage: backup_bench [MiB > 0] [rounds > 0] [folder]\n");
        return 2;
    }
    auto platform = platform::make_os_platform();
    const std::string work =
        platform::join_path(folder, "backup-bench-" + std::to_string(getpid()));
    platform->create_directories(work);
    const std::string database = platform::join_path(work, "database.db");
    write_test_database(database, mib);
    const long baseline_kib = peak_kib_of_self();
    const std::string ours_copy = platform::join_path(work, "database-ours.bak");
    const std::string cp_copy = platform::join_path(work, "database-cp.bak");

    std::printf("backup of a %.0f MiB database, %d rounds, the two in alternating order\n",
                static_cast<double>(platform->file_size(database)) / (1 << 20), rounds);
    std::vector<double> ours_seconds, cp_seconds, ratios;
    long cp_peak_kib = 0;
    for (int round = 1; round <= rounds; ++round) {
        // Alternating which goes first in each round, too.
        double ours = 0;
        CpFigures cp{};
        if (round % 2 == 1) {
            ours = time_installer_backup(*platform, database, ours_copy);
            cp = time_cp(database, cp_copy);
        } else {
            cp = time_cp(database, cp_copy);
            ours = time_installer_backup(*platform, database, ours_copy);
        }
        platform->remove_file(ours_copy);
        platform->remove_file(cp_copy);
        ours_seconds.push_back(ours);
        cp_seconds.push_back(cp.seconds);
        ratios.push_back(ours / cp.seconds);
        cp_peak_kib = std::max(cp_peak_kib, cp.peak_kib);
        std::printf("  round %d (%s first): installer %.2f s, cp + fsync %.2f s, ratio %.2f\n",
                    round, round % 2 == 1 ? "installer" : "cp", ours, cp.seconds,
                    ours / cp.seconds);
    }
    platform->remove_tree(work);

    const double size = static_cast<double>(mib);
    std::printf("  median: installer %.2f s (%.0f MiB/s), cp + fsync %.2f s (%.0f MiB/s)\n",
                median(ours_seconds), size / median(ours_seconds), median(cp_seconds),
                size / median(cp_seconds));
    std::printf("  median ratio installer / cp: %.2f (below 1: the installer is faster)\n",
                median(ratios));
    std::printf("  peak RSS: installer %ld KiB (%ld KiB before the copies), cp %ld KiB\n",
                peak_kib_of_self(), baseline_kib, cp_peak_kib);
    return 0;
}
