// Small SQLite database files for the database-stage tests, and a workstation (fake platform plus
// installer, data folder created) whose files a test can list with the database each one holds.
#pragma once

#include <SQLiteCpp/Database.h>

#include <filesystem>
#include <map>
#include <string>

#include "installer_fixture.h"
#include "sql_data/variants.h"

namespace test_support {

// The bytes of a small database holding one member named `tag`; a marked one also holds the
// encryption marker table.
inline std::string database_bytes(const std::string& tag, bool marked) {
    const TempFolder scratch;
    const std::string file = scratch / "database.db";
    {
        SQLite::Database database(file, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        database.exec("CREATE TABLE members (id INTEGER PRIMARY KEY, name TEXT)");
        SQLite::Statement insert(database, "INSERT INTO members (name) VALUES (?)");
        insert.bind(1, tag);
        insert.exec();
        if (marked) {
            database.exec("CREATE TABLE encrypted_database (id INTEGER PRIMARY KEY)");
        }
    }
    return read_file(file);
}

struct Workstation {
    Workstation() { installer._create_directories(); }

    std::string database() const { return installer.temp_files_folder + "/database.db"; }
    std::string old_database() const { return installer.old_files_folder + "/database.db"; }
    std::string quarantine_folder() const {
        return platform.home + "/Documents/" + std::string(sql_data::APP_NAME_SIMPLE);
    }
    // The quarantined file of a check at the fake platform's local time.
    std::string quarantined(const std::string& suffix = "") const {
        return quarantine_folder() + "/database-unencrypted-20261217-093015" + suffix + ".db";
    }

    // Every file under the roaming application data and the home folder, by path relative to
    // the temporary root, with the label of the `known` contents it holds (else its contents).
    std::map<std::string, std::string> files(
        const std::map<std::string, std::string>& known) const {
        std::map<std::string, std::string> found;
        for (const auto& top : {platform.app_data, platform.home}) {
            if (!std::filesystem::exists(top)) {
                continue;
            }
            for (const auto& entry : std::filesystem::recursive_directory_iterator(top)) {
                if (!entry.is_regular_file()) {
                    continue;
                }
                const std::string contents = read_file(entry.path());
                std::string label = contents;
                for (const auto& [name, bytes] : known) {
                    if (bytes == contents) {
                        label = name;
                    }
                }
                found[std::filesystem::relative(entry.path(), platform.root()).string()] = label;
            }
        }
        return found;
    }

    FakePlatform platform;
    installer::ApplicationInstaller installer{platform, TEST_MASTER_PIN, TEST_KDF_SALT,
                                              installer_registry()};
};

}  // namespace test_support
