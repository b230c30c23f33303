// Whether a database file carries the encryption marker table, asked on a connection of its own
// that is closed on return, so that the file can be copied or moved right after.
#pragma once

#include <string>

namespace installer {

// Throws DatabaseError when the file cannot be read as a database.
bool has_encryption_marker(const std::string& database_file);

}  // namespace installer
