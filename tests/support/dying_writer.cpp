// Databases left by a dying writer; see dying_writer.h.
#include "dying_writer.h"

#include <sys/wait.h>
#include <unistd.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <filesystem>
#include <functional>
#include <stdexcept>

#include "temp_folder.h"

namespace test_support {
namespace {

// Runs work on the file in a child process that then exits with the database still open:
// nothing is rolled back, checkpointed or closed.
void in_a_dying_writer(const std::string& file,
                       const std::function<void(SQLite::Database&)>& work) {
    // The child runs the work, then leaves through _exit, so no destructor runs: the
    // SQLite::Database is never closed, and control never returns into the test code the child
    // copied from its parent.
    const pid_t child = fork();
    if (child == 0) {
        try {
            SQLite::Database database(file, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            work(database);
            _exit(0);
        } catch (...) {
            // Any exception in the child, such as SQLite refusing a statement, becomes exit status
            // 1, which the parent turns into the runtime_error below.
            _exit(1);
        }
    }
    int status = 0;
    // The parent fails if the fork failed, if waitpid did not reap this child, if the child ended
    // by a signal, or if it exited with a nonzero status.
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        throw std::runtime_error("the dying writer of '" + file + "' failed");
    }
}

// Inserts ids first to first+count-1 through one prepared statement, which needs reset before it
// runs again. Each name is padded with 200 dots, so a few rows already fill a page; fill(database,
// 0, 2) inserts ids 0 and 1.
void fill(SQLite::Database& database, int first, int count) {
    SQLite::Statement insert(database, "INSERT INTO members (id, name) VALUES (?, ?)");
    for (int id = first; id < first + count; ++id) {
        insert.bind(1, id);
        insert.bind(2, "member " + std::to_string(id) + std::string(200, '.'));
        insert.exec();
        insert.reset();
    }
}

void create_schema(SQLite::Database& database, bool marked) {
    database.exec("CREATE TABLE members (id INTEGER PRIMARY KEY, name TEXT)");
    if (marked) {
        database.exec("CREATE TABLE encrypted_database (encrypted BOOLEAN NOT NULL)");
    }
}

// Opens read-write, so SQLite can roll back a hot journal or recover a WAL it finds beside the
// file. sum over no rows is NULL, hence the ifnull: an empty table reads "0:0". An error is
// returned as its text, so a test can compare it like any other result.
std::string count_rows(const std::string& file) {
    try {
        SQLite::Database database(file, SQLite::OPEN_READWRITE);
        return database
            .execAndGet(
                "SELECT count(*) || ':' || ifnull(sum(name = 'half-written'), 0) FROM members")
            .getString();
    } catch (const std::exception& error) {
        return error.what();
    }
}

}  // namespace

void leave_dying_writer_database(const std::string& file, Leftover leftover, int rows,
                                 bool marked) {
    if (leftover != Leftover::wal) {
        in_a_dying_writer(file, [&](SQLite::Database& database) {
            database.exec("BEGIN");
            create_schema(database, marked);
            fill(database, 0, rows);
            database.exec("COMMIT");
            // A tiny page cache makes SQLite write changed pages into the file mid-transaction;
            // with the default one, they all wait in memory.
            if (leftover == Leftover::hot_journal) {
                database.exec("PRAGMA cache_size = 2");
            }
            // This transaction is never committed: it renames every row to 'half-written' and adds
            // ids rows to 2*rows-1. The lambda ends, and the child exits inside it.
            database.exec("BEGIN");
            database.exec("UPDATE members SET name = 'half-written'");
            fill(database, rows, rows);
        });
        // Returns here so the journal cases never run the WAL script below.
        return;
    }
    in_a_dying_writer(file, [&](SQLite::Database& database) {
        database.exec("PRAGMA journal_mode = WAL");
        // With automatic checkpoints off, committed frames stay in the WAL until the explicit
        // checkpoint.
        database.exec("PRAGMA wal_autocheckpoint = 0");
        database.exec("BEGIN");
        create_schema(database, marked);
        fill(database, 0, rows / 2);
        database.exec("COMMIT");
        // The TRUNCATE checkpoint moves the schema and the first half into the main file and
        // empties the WAL. The second half stays only in the WAL. With rows = 7, the file alone
        // holds 3 rows and the WAL adds 4.
        database.exec("PRAGMA wal_checkpoint(TRUNCATE)");
        database.exec("BEGIN");
        fill(database, rows / 2, rows - rows / 2);
        database.exec("COMMIT");
    });
}

std::string rows_in_file_alone(const std::string& file) {
    const TempFolder scratch;
    std::filesystem::copy_file(file, scratch / "alone.db");
    return count_rows(scratch / "alone.db");
}

// Copies the file along with whichever of its -journal and -wal files exist, under the same
// suffixes, so SQLite finds them beside copy.db. Any rollback or recovery it does on opening then
// changes only the copy.
std::string rows_in_place(const std::string& file) {
    const TempFolder scratch;
    for (const std::string suffix : {"", "-journal", "-wal"}) {
        if (std::filesystem::exists(file + suffix)) {
            std::filesystem::copy_file(file + suffix, scratch / ("copy.db" + suffix));
        }
    }
    return count_rows(scratch / "copy.db");
}

}  // namespace test_support
