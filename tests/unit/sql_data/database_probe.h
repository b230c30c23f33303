// Reads a database file through a connection of its own, so that tests see what is stored
// (committed) rather than what the code under test believes.
#pragma once

#include <string>
#include <vector>

namespace sql_data_test {

using Row = std::vector<std::string>;  // NULL reads as "NULL"

std::vector<Row> query(const std::string& database, const std::string& sql);

// The single value of a one-row, one-column query.
std::string scalar(const std::string& database, const std::string& sql);

// Runs statements on a connection of their own (plain SQL, as another program would).
void execute(const std::string& database, const std::string& sql);

}  // namespace sql_data_test
