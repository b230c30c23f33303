// Small member databases; see member_database.h.
#include "member_database.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "temp_folder.h"

namespace test_support {

// Builds the database in a scratch folder and returns its bytes; the folder and the file go when
// scratch ends, so only the returned string outlives the call.
std::string database_bytes(const std::string& tag, bool marked) {
    const TempFolder scratch;
    const std::string file = scratch / "database.db";
    {
        // The inner block closes the database before the file is read, so everything written is in
        // the file that read_file returns.
        SQLite::Database database(file, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        database.exec("CREATE TABLE members (id INTEGER PRIMARY KEY, name TEXT)");
        SQLite::Statement insert(database, "INSERT INTO members (name) VALUES (?)");
        insert.bind(1, tag);
        insert.exec();
        if (marked) {
            // The table's presence alone is the mark; it holds no rows.
            database.exec("CREATE TABLE encrypted_database (id INTEGER PRIMARY KEY)");
        }
    }
    return read_file(file);
}

std::string empty_database_bytes(const std::string& pin_token) {
    const TempFolder scratch;
    const std::string file = scratch / "database.db";
    {
        SQLite::Database database(file, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        database.exec(
            "CREATE TABLE members (id INTEGER PRIMARY KEY, name TEXT);"
            "CREATE TABLE tests_primary (test_id INTEGER PRIMARY KEY);"
            "CREATE TABLE users (id INTEGER PRIMARY KEY, username TEXT, reset_token TEXT);"
            "CREATE TABLE encrypted_database (id INTEGER PRIMARY KEY);");
        // The token is bound as a parameter, so any text, quotes included, goes into reset_token
        // as it is.
        SQLite::Statement insert(database,
                                 "INSERT INTO users (username, reset_token) VALUES ('admin', ?)");
        insert.bind(1, pin_token);
        insert.exec();
    }
    return read_file(file);
}

}  // namespace test_support
