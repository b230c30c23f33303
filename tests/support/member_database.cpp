// Small member databases; see member_database.h.
#include "member_database.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "temp_folder.h"

namespace test_support {

std::string database_bytes(const std::string& tag, bool marked) {
    const TempFolder scratch;
    const std::string file = scratch / "database.db";
    {
        SQLite::Database database(file, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        database.exec("CREATE TABLE members (id INTEGER PRIMARY KEY, name TEXT)");
        SQLite::Statement insert(database, "INSERT INTO members (name) VALUES (?)");
        insert.bind(1, tag);
        insert.exec();
        if (marked) {
            database.exec("CREATE TABLE encrypted_database (id INTEGER PRIMARY KEY)");
        }
    }
    return read_file(file);
}

}  // namespace test_support
