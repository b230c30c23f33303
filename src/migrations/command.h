// The upgrade command, after Alembic's "upgrade": brings the database attached to a
// configuration to a target revision, one revision per transaction.
#pragma once

#include <string>
#include <vector>

#include "migrations/config.h"

namespace migrations {

// Applies every pending revision up to `target` ("head" or a revision) to
// config.attributes.engine, oldest first. Each revision and its alembic_version update commit
// together, so a failure leaves the database at the last whole revision. A revision that would
// drop columns the revision history never created (a database stamped with the wrong revision)
// is rolled back instead. Returns the revisions applied. Throws MigrationError naming the file
// and the reason (no database attached, an unreadable scripts folder, a failing statement with
// SQLite's message, the table and columns a revision would have dropped).
std::vector<std::string> upgrade(const Config& config, const std::string& target = "head");

}  // namespace migrations
