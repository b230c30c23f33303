// Small SQLite database files with one member each, for tests of how the installer treats the
// databases it finds.
#pragma once

#include <string>

namespace test_support {

// The bytes of a small database holding one member named `tag`, so that each is distinct; a
// marked one also holds the encryption marker table.
std::string database_bytes(const std::string& tag, bool marked);

// The bytes of a database as an installer run leaves it before the operator used it: marked,
// with empty members and tests_primary tables and only the seeded "admin" account, which holds
// `pin_token` so that two such databases can be told apart.
std::string empty_database_bytes(const std::string& pin_token);

}  // namespace test_support
