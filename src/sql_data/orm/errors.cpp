// Database errors; see errors.h.
#include "sql_data/orm/errors.h"

#include <sqlite3.h>

namespace sql_data::orm {

bool DatabaseError::not_a_database() const noexcept {
    // Compares the primary error code with SQLITE_NOTADB, so it is true for a file that SQLite
    // reads but does not recognise as a database.
    return primary_code() == SQLITE_NOTADB;
}

void throw_database_error(std::string_view operation, std::string_view path,
                          const SQLite::Exception& error) {
    std::string message = "cannot ";
    // Gives text such as "cannot open database 'x.db': " followed by SQLiteCpp's message.
    message.append(operation).append(" '").append(path).append("': ").append(error.what());
    const int code = error.getErrorCode();
    const int extended_code = error.getExtendedErrorCode();
    // A constraint failure becomes IntegrityError and every other code becomes DatabaseError. Both
    // keep the plain and the extended code.
    if (primary_code(code) == SQLITE_CONSTRAINT) {
        throw IntegrityError(message, code, extended_code);
    }
    throw DatabaseError(message, code, extended_code);
}

}  // namespace sql_data::orm
