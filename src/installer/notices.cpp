// The notice operation, the welcome banner and the two closing notices.
#include <string>
#include <vector>

#include "installer/application_installer.h"
#include "installer/notice_text.h"
#include "sql_data/variants.h"

namespace installer {

// Every operator-facing box in these methods goes through here or through the secret variant
// below, so the log holds each notice in full; the lines are joined by notice_text, with no line
// break at the end.
void ApplicationInstaller::_show_manual_action_required(
    const std::string& message, const std::vector<std::string>& instructions) {
    // Copied to the log first: the box waits for the operator, who may close the console
    // window instead.
    log_.notice(message, instructions);
    platform_.show_notice(message, notice_text(instructions));
}

// Same order as the plain notice: the log first, then the box. Only the final call differs,
// handing the text to show_secret_notice.
void ApplicationInstaller::_show_secret_notice(const std::string& message,
                                               const std::vector<std::string>& instructions) {
    // The log's copy shows the secret masked, like every line the log takes.
    log_.notice(message, instructions);
    platform_.show_secret_notice(message, notice_text(instructions));
}

void ApplicationInstaller::_display_welcome() {
    // Each art line is written as its own console line, so the banner reaches the log line by line
    // like any other output.
    for (const auto art_line : sql_data::ASCII_ART) {
        console_.line(art_line);
    }
    // The year is read from the platform's local time on each run, so this line follows the
    // machine's clock.
    console_.line(std::string(sql_data::APP_NAME) + " Installer © " +
                  std::to_string(platform_.local_time().year));
    // A short pause after the banner, before anything else is written.
    platform_.sleep(1);
}

// Success goes through the manual-action path too: it is logged before the box and waits for the
// operator's OK. It names application_folder() and database_file_ as they stand when it is shown.
void ApplicationInstaller::_display_success() {
    _show_manual_action_required(
        "✅ Installation Completed Successfully",
        {
            std::string(sql_data::APP_NAME) + " has been installed successfully!",
            "",
            "WHAT'S INSTALLED:",
            "• Application: " + application_folder(),
            "• Database: " + database_file_,
            "• Desktop shortcut created",
            "",
            "NEXT STEPS:",
            "• Launch the application from your desktop shortcut",
            "• If this is your first time, the application will prompt you to set up the admin "
            "account password",
            "• After creating the admin account, you can add additional users as needed",
            "• Do not forget to set up your operator settings (as \"admin\")!",
            "• Log in as a regular user to start using the application and access user-specific "
            "features, like database access",
            "",
            "Click OK to close the installer.",
        });
}

// The failure box carries no error text of its own; it sends the operator to the console window
// for the details.
void ApplicationInstaller::_display_failure() {
    _show_manual_action_required("❌ Installation Failed",
                                 {
                                     "The installation could not be completed.",
                                     "",
                                     "TROUBLESHOOTING STEPS:",
                                     "1. Check the console window for error details",
                                     "2. Ensure you're running as Administrator",
                                     "3. Close any running instances of the application",
                                     "4. Try running the installer again",
                                     "",
                                     "STILL HAVING PROBLEMS?",
                                     "• Contact technical support",
                                     "• Include any error messages you saw",
                                     "",
                                     "Click OK to close the installer.",
                                 });
}

}  // namespace installer
