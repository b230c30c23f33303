// The SQLite library's version; see sqlite_version.h.
#include "sql_data/sqlite_version.h"

#include <sqlite3.h>

namespace sql_data {

std::string sqlite_version() {
    return sqlite3_libversion();
}

}  // namespace sql_data
