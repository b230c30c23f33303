// Small scripts folders for the migration tests: revision scripts written into a temporary
// folder, and a configuration that points at them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "migrations/errors.h"
#include "temp_folder.h"

namespace migrations_test {

// A revision script named {revision}_step.sql, in the header layout the tool reads.
inline std::string script_text(const std::string& revision, const std::string& revises,
                               const std::string& upgrade_sql) {
    return "-- step " + revision + "\n--\n-- Revision ID: " + revision +
           "\n-- Revises: " + revises + "\n-- Create Date: 2024-01-01 00:00:00\n\n-- upgrade\n" +
           upgrade_sql;
}

inline void write_script(const std::filesystem::path& script_location, const std::string& revision,
                         const std::string& revises, const std::string& upgrade_sql) {
    test_support::write_file(script_location / "versions" / (revision + "_step.sql"),
                             script_text(revision, revises, upgrade_sql));
}

inline std::filesystem::path write_ini(const std::filesystem::path& folder,
                                       const std::filesystem::path& script_location) {
    const auto ini = folder / "alembic.ini";
    test_support::write_file(ini, "[alembic]\nscript_location = " + script_location.string() +
                                      "\nsqlalchemy.url = sqlite:///ignored.db\n");
    return ini;
}

// Checks that `text` holds every one of `parts` (file names, reasons).
inline void expect_mentions(const std::string& text, const std::vector<std::string>& parts) {
    for (const auto& part : parts) {
        EXPECT_NE(text.find(part), std::string::npos) << "'" << part << "' missing in: " << text;
    }
}

// Runs `action` and returns the MigrationError's text; fails the test when none is thrown.
inline std::string migration_error_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const migrations::MigrationError& error) {
        return error.what();
    }
    ADD_FAILURE() << "no MigrationError was thrown";
    return {};
}

}  // namespace migrations_test
