// One revision script, versions/{revision}_{slug}.sql: a header of SQL comments naming the
// revision and the one it follows, then a "-- upgrade" section and an optional
// "-- downgrade" section of plain SQL.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace migrations {

struct Script {
    std::filesystem::path path;
    std::string revision;
    std::optional<std::string> down_revision;  // none for the first revision
    std::string message;
    std::string create_date;
    std::string upgrade_sql;
    int upgrade_first_line = 0;  // line of the file where upgrade_sql begins, for error reports
    std::string downgrade_sql;
};

// Reads and checks one script. Throws MigrationError naming the file when it cannot be read,
// lacks the header or the upgrade section, or its name does not begin with its Revision ID.
Script read_script(const std::filesystem::path& path);

}  // namespace migrations
