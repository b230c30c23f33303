// What SQLite reads from a database file, alone or together with the journal and write-ahead
// log beside it. The reading is done on copies in a scratch folder, because opening a database
// changes it where it lies: SQLite rolls a hot journal back and writes a log back into the file.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace test_support {

struct DatabaseReading {
    // "ok", SQLite's findings of PRAGMA integrity_check, or why the file could not be read.
    std::string integrity;
    // alembic_version's revision; empty without one.
    std::string revision;
    // Every table and index with its CREATE statement, by name.
    std::string schema;
    // Every row of members and tests_primary, and of operator_settings the columns every
    // revision has, one line each in key order: what the operator must never lose.
    std::string rows;
};

enum class Companions {
    left_behind,  // the file as another program finds it when it is copied or moved alone
    taken_along,  // the database as SQLite sees it where it lies, with -journal and -wal
};

DatabaseReading read_database(const std::filesystem::path& file, Companions companions);

// The same for a database held as bytes.
DatabaseReading read_database_bytes(const std::string& bytes);

// Whether actual holds exactly the rows expected holds. A failure tells the numbers of rows and
// the first row that differs, not the thousands of rows a database holds.
::testing::AssertionResult same_rows(const DatabaseReading& expected,
                                     const DatabaseReading& actual);

}  // namespace test_support
