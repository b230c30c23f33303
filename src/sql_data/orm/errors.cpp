// Database errors; see errors.h.
#include "sql_data/orm/errors.h"

#include <sqlite3.h>

namespace sql_data::orm {

void throw_database_error(std::string_view operation, std::string_view path,
                          const SQLite::Exception& error) {
    std::string message = "cannot ";
    message.append(operation).append(" '").append(path).append("': ").append(error.what());
    const int code = error.getErrorCode();
    const int extended_code = error.getExtendedErrorCode();
    if ((code & 0xff) == SQLITE_CONSTRAINT) {
        throw IntegrityError(message, code, extended_code);
    }
    throw DatabaseError(message, code, extended_code);
}

}  // namespace sql_data::orm
