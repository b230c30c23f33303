// Reading a database file before the installer may change anything: the product may still have
// it open, and a database the run turns out not to upgrade must be left exactly as it was found.
#pragma once

#include <functional>
#include <string>

#include <SQLiteCpp/Database.h>

#include "platform/platform.h"

namespace sql_data {

// Runs read(db) in one read transaction on a connection of its own: opened read-only, never
// creating the file, waiting up to the busy timeout for other processes' locks, and closed on
// return. The file does not change: a hot journal is not rolled back (SQLite refuses the read
// instead). For a database in WAL mode SQLite sets an empty write-ahead log and shared-memory
// file beside it even for a reader; when no log was there before and nobody took it up
// meanwhile, SQLite is let to take both away again. Throws DatabaseError ("cannot read database
// '<file>': <reason>") when the file cannot be opened or the transaction fails; what read throws
// passes through.
void read_without_changes(platform::Platform& platform, const std::string& database_file,
                          const std::function<void(SQLite::Database&)>& read);

}  // namespace sql_data
