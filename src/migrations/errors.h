// Errors of the schema-migration tool. what() names the file (configuration, script or
// database) and the reason.
#pragma once

#include <stdexcept>

namespace migrations {

class MigrationError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The version table cannot be queried because it is not there: the database was never migrated.
class VersionTableMissing : public MigrationError {
  public:
    using MigrationError::MigrationError;
};

}  // namespace migrations
