// Runs the product's own setup program silently into the application folder, after telling
// the operator where the application goes; a bundled run starts it only as the bundle recorded
// it. A failure is remembered; the run goes on.
#include <exception>
#include <stdexcept>
#include <string>

#include "installer/application_installer.h"
#include "sql_data/variants.h"

namespace installer {

void ApplicationInstaller::_install_application() {
    try {
        console_.announce("Installing " + std::string(sql_data::APP_NAME_SIMPLE) + " ...");
        platform_.sleep(1);
        const std::string setup_program = _get_installer_path();
        const std::string target_folder = application_folder();
        _show_manual_action_required("📍 Installation Location Information",
                                     {
                                         "The main application will be installed to:",
                                         target_folder,
                                         "",
                                         "WHAT HAPPENS NEXT:",
                                         "• Application files will be copied to this folder",
                                         "• A desktop shortcut will be created",
                                         "• Installation will proceed automatically",
                                         "",
                                         "Click OK to continue...",
                                     });
        // Held from the check until the program has ended, so that the file cannot change between
        // the check and the start.
        const int exit_status = [&] {
            const PayloadFile checked_program = open_payload_file(setup_program, "start");
            return platform_.run_program(checked_program.path(), {"/S", "/D=" + target_folder});
        }();
        if (exit_status != 0) {
            throw std::runtime_error("setup program '" + setup_program +
                                     "' ended with exit status " + std::to_string(exit_status));
        }
        console_.line("Done!");
        platform_.sleep(0.5);
    } catch (const std::exception& error) {
        console_.error("Error installing application", error);
        installation_failed = true;
    }
}

}  // namespace installer
