// A workstation for the database-stage tests (fake platform plus installer, data folder
// created) whose files a test can list with the database each one holds.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "installer_fixture.h"
#include "member_database.h"
#include "sql_data/variants.h"

namespace test_support {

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
