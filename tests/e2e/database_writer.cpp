// A separate program that writes to a SQLite database the way the product can leave it behind
// when it crashes or is still busy: a hot rollback journal over a torn file, a journal of a
// transaction that never reached the file, committed rows that are only in the write-ahead log,
// or a lock held while the installer runs. Only another process shows these: SQLite rolls a
// journal back, or writes a log back, when its own connection closes. Named unlike the product,
// so that installer runs do not stop it.
//
//   database_writer hot-journal <database> <rows>
//   database_writer cold-journal <database> <rows>
//   database_writer wal <database> <rows> <rows-only-in-the-log>
//   database_writer hold <database> <seconds>
//   database_writer keep-writing <database> <milliseconds>
//
// Rows go into "members" (made with the product's columns when the database lacks it), ids
// "w000001" on.
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <thread>

namespace {

// Long names, so that a few hundred rows fill more pages than the small page cache holds.
const std::string PADDING(200, '.');

void ensure_members_table(SQLite::Database& db) {
    db.exec(
        "CREATE TABLE IF NOT EXISTS members (id VARCHAR(10) NOT NULL, first_name VARCHAR(50), "
        "last_name VARCHAR(50), creation_date DATETIME DEFAULT (CURRENT_TIMESTAMP), "
        "update_date DATETIME, PRIMARY KEY (id))");
}

std::string member_id(int number) {
    char id[16];
    std::snprintf(id, sizeof id, "w%06d", number);
    return id;
}

// Members first..last, committed together.
void add_members(SQLite::Database& db, int first, int last) {
    SQLite::Transaction transaction(db);
    SQLite::Statement insert(db,
                             "INSERT INTO members (id, first_name, last_name) VALUES (?, ?, ?)");
    for (int number = first; number <= last; ++number) {
        insert.bind(1, member_id(number));
        insert.bind(2, "First " + std::to_string(number) + PADDING);
        insert.bind(3, "Last " + std::to_string(number));
        insert.exec();
        insert.reset();
    }
    transaction.commit();
}

// Ends the process as a crash would: no rollback, no checkpoint, no close; the files stay as
// they are on disk, with every lock released by the OS.
[[noreturn]] void crash() {
    std::fflush(nullptr);
    ::_exit(0);
}

// Commits `rows` members, then changes, deletes and adds rows in a transaction that is never
// committed; SQLite saves the changed pages' originals in the journal first.
//
// Hot: the page cache holds a few pages only, so SQLite writes changed pages into the file
// before the commit, after syncing the journal and marking it valid: the file alone is torn,
// and only the journal makes it whole again. Cold: every change stays in the page cache, and
// the journal keeps the blank header it starts with, so SQLite ignores it: the file alone is
// the whole database, and the journal beside it is litter of a crash.
[[noreturn]] void leave_journal(SQLite::Database& db, int rows, bool hot) {
    add_members(db, 1, rows);
    if (hot) {
        db.exec("PRAGMA cache_size = 10");
    }
    db.exec("BEGIN");
    db.exec("UPDATE members SET first_name = 'changed ' || first_name, last_name = NULL");
    db.exec("DELETE FROM members WHERE rowid % 3 = 0");
    SQLite::Statement insert(db, "INSERT INTO members (id, first_name) VALUES (?, ?)");
    for (int number = rows + 1; number <= 2 * rows; ++number) {
        insert.bind(1, member_id(number));
        insert.bind(2, "never committed" + PADDING);
        insert.exec();
        insert.reset();
    }
    crash();
}

// Switches the database to write-ahead logging, commits rows - in_log members and writes them
// back into the file, then commits the last in_log members, which stay in the log alone.
[[noreturn]] void leave_log(SQLite::Database& db, int rows, int in_log) {
    db.exec("PRAGMA journal_mode = WAL");
    db.exec("PRAGMA wal_autocheckpoint = 0");
    add_members(db, 1, rows - in_log);
    db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    add_members(db, rows - in_log + 1, rows);
    crash();
}

// Takes the exclusive lock, which keeps every other connection from reading or writing, and
// says "ready". The holding time starts only when a line (or the end) arrives on stdin, so that
// the test can start it when the installer reaches the database, however long the stages
// before took.
void hold_lock(SQLite::Database& db, double seconds) {
    db.exec("BEGIN EXCLUSIVE");
    std::cout << "ready" << std::endl;
    std::string line;
    std::getline(std::cin, line);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    db.exec("COMMIT");
}

// Commits one member at a time, every `pause_ms` milliseconds, until stdin ends, each on a
// connection of its own that waits briefly for locks, as a tool that writes now and then does.
// Says "ready" first, then the id of each row once its commit returned; a commit that fails is
// told on stderr and not retried.
void keep_writing(const std::string& file, int pause_ms) {
    {
        SQLite::Database db(file, SQLite::OPEN_READWRITE, 200);
        ensure_members_table(db);
    }
    std::atomic<bool> stop = false;
    std::thread stdin_watch([&stop] {
        std::string line;
        while (std::getline(std::cin, line)) {
        }
        stop = true;
    });
    std::cout << "ready" << std::endl;
    for (int number = 1; !stop; ++number) {
        try {
            SQLite::Database db(file, SQLite::OPEN_READWRITE, 200);
            SQLite::Statement insert(db, "INSERT INTO members (id, first_name) VALUES (?, ?)");
            insert.bind(1, member_id(number));
            insert.bind(2, "written during the run");
            insert.exec();
            std::cout << member_id(number) << std::endl;
        } catch (const std::exception& error) {
            std::cerr << member_id(number) << " not committed: " << error.what() << "\n";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
    }
    stdin_watch.join();
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    const bool journal = mode == "hot-journal" || mode == "cold-journal";
    const bool known = (journal && argc == 4) || (mode == "wal" && argc == 5) ||
                       (mode == "hold" && argc == 4) || (mode == "keep-writing" && argc == 4);
    if (!known) {
        std::cerr << "usage: database_writer hot-journal <database> <rows>\n"
                     "       database_writer cold-journal <database> <rows>\n"
                     "       database_writer wal <database> <rows> <rows-only-in-the-log>\n"
                     "       database_writer hold <database> <seconds>\n"
                     "       database_writer keep-writing <database> <milliseconds>\n";
        return 2;
    }
    try {
        if (mode == "keep-writing") {
            keep_writing(argv[2], std::stoi(argv[3]));
            return 0;
        }
        SQLite::Database db(argv[2], SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        if (mode == "hold") {
            hold_lock(db, std::stod(argv[3]));
            return 0;
        }
        ensure_members_table(db);
        if (journal) {
            leave_journal(db, std::stoi(argv[3]), mode == "hot-journal");
        }
        leave_log(db, std::stoi(argv[3]), std::stoi(argv[4]));
    } catch (const std::exception& error) {
        std::cerr << "database_writer " << mode << ": " << error.what() << "\n";
        return 1;
    }
}
