// Errors of the schema-migration tool. what() names the file (configuration, script or
// database) and the reason.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/plain_text.h"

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

// Revisions as messages name them: "'a', 'b'".
inline std::string listed_revisions(const std::vector<std::string>& revisions) {
    std::vector<std::string> quoted;
    for (const auto& revision : revisions) {
        quoted.push_back("'" + revision + "'");
    }
    return platform::joined(quoted);
}

// The version table holds more than one row: which revision the schema is at cannot be told, and
// no revision may be applied to it.
class SeveralRevisions : public MigrationError {
  public:
    SeveralRevisions(const std::string& message, std::vector<std::string> revisions)
        : MigrationError(message), revisions_(std::move(revisions)) {}

    // The rows of alembic_version, in the order SQLite returned them.
    const std::vector<std::string>& revisions() const noexcept { return revisions_; }

  private:
    std::vector<std::string> revisions_;
};

}  // namespace migrations
