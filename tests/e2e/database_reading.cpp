// Readings of database files; see database_reading.h.
#include "database_reading.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <sstream>
#include <vector>

#include "temp_folder.h"

namespace test_support {
namespace {

namespace fs = std::filesystem;

// The columns of a query's rows, one line per row.
std::string lines_of(SQLite::Database& db, const std::string& query) {
    // Each row becomes its column values joined by "|", with NULL written as "NULL" and a newline
    // at the end, so a row (7, NULL) reads "7|NULL\n"; a query with no rows gives an empty string.
    std::string text;
    SQLite::Statement statement(db, query);
    while (statement.executeStep()) {
        for (int column = 0; column < statement.getColumnCount(); ++column) {
            const SQLite::Column value = statement.getColumn(column);
            text += (column == 0 ? "" : "|") + (value.isNull() ? "NULL" : value.getString());
        }
        text += "\n";
    }
    return text;
}

DatabaseReading read_copy(const fs::path& copy) {
    DatabaseReading reading;
    try {
        // Opened for writing so that SQLite can roll back a journal or write a log back into the
        // copy when it opens it; only the copy in the scratch folder changes.
        SQLite::Database db(copy.string(), SQLite::OPEN_READWRITE);
        reading.integrity = lines_of(db, "PRAGMA integrity_check");
        // A clean check returns the single row "ok", which lines_of ends with a newline; that
        // newline is dropped so a clean file reads "ok", and any other findings keep all their
        // lines.
        if (reading.integrity == "ok\n") {
            reading.integrity = "ok";
        }
        // A database without alembic_version, such as one made before migrations ran, leaves
        // revision empty.
        if (db.tableExists("alembic_version")) {
            reading.revision = db.execAndGet("SELECT version_num FROM alembic_version").getString();
        }
        reading.schema = lines_of(db, "SELECT type, name, sql FROM sqlite_master ORDER BY name");
        // Each query puts the table's name first, so rows of different tables never read alike;
        // operator_settings names its columns so that columns added by later revisions do not make
        // an upgraded row differ from the older one.
        const std::pair<const char*, const char*> tables[] = {
            {"members", "SELECT 'members', * FROM members ORDER BY id"},
            {"tests_primary", "SELECT 'tests_primary', * FROM tests_primary ORDER BY test_id"},
            {"operator_settings",
             "SELECT 'operator_settings', id, measure, business, collation, company_name, "
             "selected_printer, com, includes, test2, test3, test4, test5 FROM "
             "operator_settings ORDER BY id"},
        };
        // A table the database lacks adds nothing to rows.
        for (const auto& [table, query] : tables) {
            if (db.tableExists(table)) {
                reading.rows += lines_of(db, query);
            }
        }
    } catch (const SQLite::Exception& error) {
        // A file that cannot be opened or queried, such as one that is not a database, is reported
        // here instead of throwing; fields read before the failure keep their values.
        reading.integrity = std::string("unreadable: ") + error.what();
    }
    return reading;
}

// Splits on newlines; a final newline adds no empty line, so "a\nb\n" gives two lines.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        result.push_back(line);
    }
    return result;
}

// Keeps failure messages short: a line over 120 characters is cut to its first 120 and followed by
// "...".
std::string shortened(const std::string& line) {
    constexpr std::size_t SHOWN = 120;
    return line.size() <= SHOWN ? line : line.substr(0, SHOWN) + "...";
}

}  // namespace

DatabaseReading read_database(const fs::path& file, Companions companions) {
    const TempFolder scratch;
    const fs::path copy = scratch.path() / "database.db";
    // Throws if file does not exist, or if the copy cannot be made.
    fs::copy_file(file, copy);
    if (companions == Companions::taken_along) {
        // Not -shm: SQLite rebuilds it from the log when it opens the database alone.
        for (const char* suffix : {"-journal", "-wal"}) {
            // A companion's name is the database's path with the suffix, and it is copied under
            // the copy's name with the same suffix, so SQLite finds it beside the copy.
            const fs::path companion = file.string() + suffix;
            if (fs::exists(companion)) {
                fs::copy_file(companion, copy.string() + suffix);
            }
        }
    }
    return read_copy(copy);
}

DatabaseReading read_database_bytes(const std::string& bytes) {
    const TempFolder scratch;
    const fs::path copy = scratch.path() / "database.db";
    write_file(copy, bytes);
    return read_copy(copy);
}

::testing::AssertionResult same_rows(const DatabaseReading& expected,
                                     const DatabaseReading& actual) {
    // Equal text means equal rows, so the line-by-line search is only done on a failure.
    if (expected.rows == actual.rows) {
        return ::testing::AssertionSuccess();
    }
    const std::vector<std::string> wanted = lines(expected.rows);
    const std::vector<std::string> found = lines(actual.rows);
    // With both ranges given, mismatch stops at the shorter one's end: for 3 rows expected and 2
    // found that match the first two, wanted_at is the third row and found_at is found's end, so
    // the message reports row 3 with "no row" found.
    const auto [wanted_at, found_at] =
        std::mismatch(wanted.begin(), wanted.end(), found.begin(), found.end());
    return ::testing::AssertionFailure()
           << found.size() << " rows where " << wanted.size()
           << " were expected; the first difference, at row " << (wanted_at - wanted.begin()) + 1
           << ": expected \"" << (wanted_at == wanted.end() ? "no row" : shortened(*wanted_at))
           << "\", found \"" << (found_at == found.end() ? "no row" : shortened(*found_at)) << "\"";
}

}  // namespace test_support
