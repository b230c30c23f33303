// Makes sure the database holds an emergency reset PIN for the admin account: generated once,
// stored only as a token, shown to the operator once and only after it was committed.
#include <exception>
#include <string>

#include "installer/application_installer.h"
#include "sql_data/models/core_software.h"
#include "sql_data/orm/session.h"

namespace installer {
namespace {

constexpr std::uint64_t LOWEST_RESET_PIN = 10000000;
constexpr std::uint64_t HIGHEST_RESET_PIN = 99999999;

}  // namespace

void ApplicationInstaller::_set_random_reset_pin_in_database(sql_data::orm::Engine& engine) {
    console_.line("   Checking reset pin in database...");
    const sql_data::orm::SessionFactory make_session(engine);
    try {
        // Closed (and whatever it did not commit rolled back) however this block ends.
        sql_data::orm::Session session = make_session();
        if (!sql_data::orm::table_exists(engine, "core_software")) {
            console_.line(
                "   Warning: core_software table does not exist, skipping reset pin setup.");
            return;
        }
        const auto stored = session.first_with_rowid<sql_data::CoreSoftwareModel>();
        if (stored && !stored->record.reset_pin.empty()) {
            console_.line("   Reset PIN already exists, skipping generation.");
            return;
        }
        const std::string reset_pin =
            std::to_string(platform_.random_uniform(LOWEST_RESET_PIN, HIGHEST_RESET_PIN));
        // The operator sees it once, on screen; a log file may be read by others for years.
        log_.keep_secret(reset_pin);
        const std::string token = encryptor.encrypt(reset_pin);
        if (stored) {
            // Addressed by rowid: its key, the reset PIN, is empty or NULL here, and a NULL key
            // finds no row.
            sql_data::CoreSoftwareModel changed = stored->record;
            changed.reset_pin = token;
            session.update_by_rowid(stored->rowid, stored->record, changed);
        } else {
            sql_data::CoreSoftwareModel created{master_pin_, token};
            session.insert(created);
        }
        session.commit();
        _show_manual_action_required("🔑 CRITICAL: Admin Reset PIN Generated",
                                     {
                                         "=============================================",
                                         "     *** SAVE THIS PIN IMMEDIATELY ***",
                                         "=============================================",
                                         "",
                                         "         Reset PIN: " + reset_pin,
                                         "",
                                         "WHAT THIS IS:",
                                         "• Emergency recovery PIN for the 'admin' account",
                                         "• Only required if you forget the admin password",
                                         "",
                                         "HOW TO USE IT:",
                                         "1. Login with username: admin",
                                         "2. Use this PIN as the password",
                                         "3. You'll be prompted to set a new password",
                                         "",
                                         "⚠️  WITHOUT THIS PIN:",
                                         "• Admin account CANNOT be recovered",
                                         "• You'll lose ability to manage users",
                                         "",
                                         "💾 WRITE THIS DOWN AND KEEP IT SAFE!",
                                         "=============================================",
                                     });
    } catch (const std::exception& error) {
        console_.error("   Error checking/setting reset pin", error);
        console_.line("   Continuing installation without reset pin...");
    }
}

}  // namespace installer
