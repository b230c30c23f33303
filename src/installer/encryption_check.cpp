// The encryption-status check: a data-folder database without the encryption marker table is
// moved out into the operator's documents, so that the migrations build a fresh, encrypted one.
#include <exception>
#include <string>
#include <vector>

#include "installer/application_installer.h"
#include "installer/encryption_marker.h"
#include "installer/time_text.h"
#include "installer/unused_file_name.h"
#include "platform/errors.h"
#include "platform/path_text.h"
#include "sql_data/database_file.h"
#include "sql_data/variants.h"

namespace installer {
namespace {

constexpr int MOVE_ATTEMPTS = 3;
constexpr double PAUSE_AFTER_LOCKED_MOVE = 0.7;

// Another process (the product, or one still shutting down) may hold the file for a moment, and a
// refusal of rights can look the same to the first attempt, so both are tried again. When the
// file stays in use, the error says so and keeps the OS's own reason of the last attempt; a
// refusal that outlasts the attempts is reported as what it is, not as a lock.
void move_locked_file(platform::Platform& platform, const std::string& from,
                      const std::string& to) {
    for (int attempt = 1;; ++attempt) {
        try {
            platform.move_file(from, to);
            return;
        } catch (const platform::PermissionError& error) {
            platform.sleep(PAUSE_AFTER_LOCKED_MOVE);
            if (attempt < MOVE_ATTEMPTS) {
                continue;
            }
            if (dynamic_cast<const platform::FileInUseError*>(&error) == nullptr) {
                throw;
            }
            throw platform::FileInUseError(
                "Database file is locked by another process; please close applications using it "
                "and try again. (" +
                    std::string(error.what()) + ")",
                error.code());
        }
    }
}

std::vector<std::string> security_notice(const std::string& quarantined_file) {
    return {
        "Your current database is NOT encrypted (security risk).",
        "",
        "WHAT WE'VE DONE:",
        "• Moved your old database to Documents folder",
        "• Location: " + quarantined_file,
        "• Created a new, secure encrypted database",
        "",
        "WHAT YOU NEED TO DO AFTER INSTALLATION:",
        "1. Create a user account in the new app",
        "2. Import your old data from the Documents folder",
        "3. Delete the old database file (for security)",
        "",
        "WHY THIS MATTERS:",
        "• Encrypted database protects your sensitive data",
        "• Old database could be read by anyone",
        "",
        "Need help? Contact support for import instructions.",
    };
}

}  // namespace

void ApplicationInstaller::_check_if_database_is_encrypted() {
    const std::string& file = database_file_;
    live_database_marked_.reset();
    try {
        if (!platform_.exists(file)) {
            console_.line("   No database found to check encryption status.");
            return;
        }
        live_database_marked_ = has_encryption_marker(file);
        if (*live_database_marked_) {
            console_.line("   Database is already encrypted.");
            return;
        }
        console_.line(
            "   Database is NOT encrypted. Moving current DB to Documents and preparing a new "
            "one...");
        const std::string folder = quarantine_folder();
        platform_.create_directories(folder);
        // The file alone must hold the whole database before it leaves its journal or WAL
        // behind; a file SQLite cannot settle stays where it is.
        sql_data::settle_database(platform_, file);
        sql_data::remove_stale_companions(platform_, file);
        const std::string quarantined_file = place_under_unused_name(
            folder, quarantined_file_stem(), ".db", [&](const std::string& candidate) {
                move_locked_file(platform_, file, candidate);
                live_database_marked_.reset();
            });
        _announce_quarantine(quarantined_file);
    } catch (const std::exception& error) {
        console_.error("   Failed to check encryption status", error);
    }
}

bool ApplicationInstaller::live_database_is_marked() {
    if (!live_database_marked_) {
        live_database_marked_ = has_encryption_marker(database_file_);
    }
    return *live_database_marked_;
}

std::string ApplicationInstaller::quarantine_folder() const {
    return platform::join_path(platform::join_path(platform_.home_folder(), "Documents"),
                               sql_data::APP_NAME_SIMPLE);
}

std::string ApplicationInstaller::quarantined_file_stem() const {
    return "database-unencrypted-" + timestamp_text(platform_.local_time());
}

void ApplicationInstaller::_announce_quarantine(const std::string& quarantined_file) {
    console_.line("   Unencrypted database moved to: " + quarantined_file);
    log_.note("database", "Quarantined: " + quarantined_file);
    files_set_down_.push_back(quarantined_file);
    _show_manual_action_required("🔒 Security Notice: Database Needs Encryption",
                                 security_notice(quarantined_file));
    console_.line("\n");
}

}  // namespace installer
