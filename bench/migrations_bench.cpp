// Timings of the schema migration: an empty database brought to head; a populated database
// brought from the first revision that holds measurement tables to head (the worst case); and
// the usual upgrade of a workstation, a populated database brought from the revision that added
// the encryption marker to head.
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "migrations/command.h"
#include "migrations/config.h"

namespace {

// The starting point of the worst case. The populated database is built only up to here, so the
// tables that populate() fills must already exist at this revision. Every later revision then runs
// over the rows.
constexpr const char* FIRST_DATA_REVISION = "6dc0987e5a7c";
// The revision whose encrypted columns mark a database this installer has secured before.
constexpr const char* ENCRYPTION_MARKER_REVISION = "93218077e91f";

// ru_maxrss is the process's peak so far and never falls. Each printed figure is therefore the
// peak of every step up to that point, not of the latest step alone.
long peak_rss_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The migrations get the installer's own ini file and script folder, and the open connection
// through attributes.engine, so they run on this very database. Only a pointer to `db` is stored,
// so `db` must outlive every use of the returned config.
migrations::Config shipped_config(SQLite::Database& db) {
    migrations::Config config(std::filesystem::path(INSTALLER_SOURCE_DIR) / "alembic.ini");
    config.set_main_option("script_location",
                           (std::filesystem::path(INSTALLER_SOURCE_DIR) / "alembic").string());
    config.attributes.engine = &db;
    return config;
}

// Times `action` alone on the steady clock. Any result leaves through the lambda's captures, as
// `applied` does below.
template <typename Action>
double seconds_of(Action&& action) {
    const auto start = std::chrono::steady_clock::now();
    action();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// All rows go in one transaction, so SQLite commits once. Each statement is prepared once, then
// reset after each exec so it can be bound again.
void populate(SQLite::Database& db, int tests) {
    SQLite::Transaction transaction(db);
    SQLite::Statement member(db,
                             "INSERT INTO members (id, first_name, last_name) VALUES (?, ?, ?)");
    // One member per ten tests. Test ids cycle through them: with 200000 tests there are 20000
    // members, and test 20001 belongs to "M1".
    const int members = tests / 10;
    for (int i = 0; i < members; ++i) {
        member.bind(1, "M" + std::to_string(i));
        member.bind(2, "First" + std::to_string(i));
        member.bind(3, "Last" + std::to_string(i));
        member.exec();
        member.reset();
    }
    SQLite::Statement test(db,
                           "INSERT INTO tests_primary (test_id, body_fat, bio_impedance, "
                           "visceral_fat, lean_mass, muscle_mass, body_water, bmi, weight, height, "
                           "age, member_id, from_field, by_field) "
                           "VALUES (?, 21.5, 512.0, 8.0, 55.2, 50.1, 40.3, 23.4, 72.5, 175.5, 41, "
                           "?, 'clinic', 'operator')");
    SQLite::Statement energy(db,
                             "INSERT INTO tests_energy VALUES (?, 1650.0, 1980.0, 2270.0, 2560.0, "
                             "2850.0, 3140.0, CURRENT_TIMESTAMP)");
    SQLite::Statement segmental(db,
                                "INSERT INTO tests_segmental VALUES (?, 3.1, 3.0, 9.5, 9.4, 27.0, "
                                "5.1, 5.0, 15.6, 15.5, 44.3, CURRENT_TIMESTAMP)");
    // Ids start at 1. Each test gets one row in each of the three tables, all under the same id,
    // and only the id and member vary.
    for (int id = 1; id <= tests; ++id) {
        test.bind(1, id);
        test.bind(2, "M" + std::to_string(id % members));
        test.exec();
        test.reset();
        energy.bind(1, id);
        energy.exec();
        energy.reset();
        segmental.bind(1, id);
        segmental.exec();
        segmental.reset();
    }
    transaction.commit();
}

}  // namespace

int main(int argc, char** argv) {
    const int tests = argc > 1 ? std::stoi(argv[1]) : 200000;
    const auto folder =
        std::filesystem::temp_directory_path() / ("migrations_bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);

    {
        SQLite::Database db((folder / "empty.db").string(),
                            SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        const auto config = shipped_config(db);
        std::size_t applied = 0;
        const double elapsed = seconds_of([&] { applied = migrations::upgrade(config).size(); });
        std::printf("empty database -> head: %zu revisions in %.1f ms, peak RSS %ld KiB\n", applied,
                    elapsed * 1000, peak_rss_kib());
    }
    const auto populated = folder / "populated.db";
    {
        SQLite::Database db(populated.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // Only up to the first data revision, untimed, so that populate() finds the oldest form of
        // the measurement tables. Closing this scope releases the connection before the copy
        // below.
        migrations::upgrade(shipped_config(db), FIRST_DATA_REVISION);
        const double filling = seconds_of([&] { populate(db, tests); });
        std::printf(
            "populated %d tests (+ energy, segmental, %d members) in %.2f s, %ju KiB, "
            "peak RSS %ld KiB\n",
            tests, tests / 10, filling,
            static_cast<std::uintmax_t>(std::filesystem::file_size(populated) / 1024),
            peak_rss_kib());
    }
    // The same populated file for both upgrades, copied while no connection holds it.
    const auto usual = folder / "usual.db";
    std::filesystem::copy_file(populated, usual);
    const struct {
        const char* name;
        std::filesystem::path file;
        const char* from;
    } upgrades[] = {
        {"worst case", populated, FIRST_DATA_REVISION},
        {"usual upgrade", usual, ENCRYPTION_MARKER_REVISION},
    };
    // Each upgrade first brings its file to `from`, untimed. For the worst case the file is
    // already there. For the usual upgrade this moves the copy forward to the encryption marker.
    // Only the step from `from` to head is timed.
    for (const auto& upgrade : upgrades) {
        SQLite::Database db(upgrade.file.string(), SQLite::OPEN_READWRITE);
        const auto config = shipped_config(db);
        migrations::upgrade(config, upgrade.from);
        std::size_t applied = 0;
        const double elapsed = seconds_of([&] { applied = migrations::upgrade(config).size(); });
        std::printf(
            "%s, populated database %s -> head: %zu revisions in %.2f s, peak RSS %ld KiB\n",
            upgrade.name, upgrade.from, applied, elapsed, peak_rss_kib());
    }
    std::filesystem::remove_all(folder);
    return 0;
}
