// Makes sure the database holds an emergency reset PIN for the admin account: generated once,
// stored only as a token, shown to the operator once and only after it was committed, and taken
// back when it cannot be shown.
#include <exception>
#include <string>

#include "installer/application_installer.h"
#include "installer/reset_pin_withdrawal.h"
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
        ResetPinBefore before;
        if (stored) {
            before = reset_pin_before(engine, stored->rowid);
            // Addressed by rowid: its key, the reset PIN, is empty or NULL here, and a NULL key
            // finds no row.
            sql_data::CoreSoftwareModel changed = stored->record;
            changed.reset_pin = token;
            session.update_by_rowid(stored->rowid, stored->record, changed);
        } else {
            sql_data::CoreSoftwareModel created{master_pin_, token};
            session.insert(created);
        }
        // Stored before it is shown: a PIN the operator wrote down that the database does not
        // hold would be worse than none. One that cannot be shown is taken back instead.
        session.commit();
        try {
            _show_reset_pin(reset_pin);
        } catch (const std::exception& error) {
            _withdraw_reset_pin(engine, token, before, error);
        }
    } catch (const std::exception& error) {
        console_.error("   Error checking/setting reset pin", error);
        console_.line("   Continuing installation without reset pin...");
    }
}

void ApplicationInstaller::_show_reset_pin(const std::string& reset_pin) {
    _show_secret_notice("🔑 CRITICAL: Admin Reset PIN Generated",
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
}

void ApplicationInstaller::_withdraw_reset_pin(sql_data::orm::Engine& engine,
                                               const std::string& token,
                                               const ResetPinBefore& before,
                                               const std::exception& not_shown) {
    // Nobody saw the PIN, so it must not stay stored: every later run would keep it. Nor may it
    // go anywhere but the operator's screen, so the run fails rather than print it.
    installation_failed = true;
    console_.error("   Error showing the reset PIN", not_shown);
    try {
        withdraw_reset_pin(engine, token, before);
    } catch (const std::exception& error) {
        console_.error("   Error removing the reset PIN that was not shown", error);
        console_.line("   A reset PIN that nobody has seen is stored in '" + engine.path() +
                      "'. Empty the reset_pin field of its core_software table, then run the "
                      "installer again from the desktop to get a new one.");
        return;
    }
    console_.line(
        "   The reset PIN could not be shown, so none was stored. Run the installer "
        "from the desktop to get one.");
}

}  // namespace installer
