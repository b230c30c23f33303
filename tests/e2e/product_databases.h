// Databases as the product leaves them in its data folder, held as bytes for the tests to set
// down: the one a first installer run makes, and an older, well-filled one that the installer
// still has revisions to bring up to date. Each is made once per test program.
#pragma once

#include <string>
#include <vector>

namespace test_support {

// Made by a first run of the installer in a sandbox of its own, so it carries the encryption
// marker, the whole schema and the newest revision; members and tests are empty.
const std::string& product_database();

// product_database() after the operator's first use: one member added, so that it holds data
// an installer never sets aside for an older database.
const std::string& used_product_database();

// The revision of older_product_database(): the later revisions rebuild operator_settings.
inline constexpr const char* OLDER_REVISION = "93218077e91f";

// A database at OLDER_REVISION, marked encrypted (its schema has the marker table), with
// thousands of members and tests and many operator_settings rows, so that a backup and the
// rebuilds of the remaining revisions take real work.
const std::string& older_product_database();

// OLDER_REVISION and every later revision up to head, oldest first: the revisions a database
// can be at while the installer brings the older one up to date.
const std::vector<std::string>& revisions_from_older_to_head();

// The schema a database has at `revision` when the migrations alone brought it there, in the
// form DatabaseReading::schema holds.
const std::string& schema_at(const std::string& revision);

}  // namespace test_support
