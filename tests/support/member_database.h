// Small SQLite database files with one member each, for tests of how the installer treats the
// databases it finds.
#pragma once

#include <string>

namespace test_support {

// The bytes of a small database holding one member named `tag`, so that each is distinct; a
// marked one also holds the encryption marker table.
std::string database_bytes(const std::string& tag, bool marked);

}  // namespace test_support
