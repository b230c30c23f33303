// Copies the payload tool files into the product's folder. A file that cannot be installed is
// reported and remembered; the next file is still tried.
#include <exception>
#include <string>

#include "installer/application_installer.h"
#include "platform/paths.h"

namespace installer {

void ApplicationInstaller::_install_files() {
    for (const auto& file_name : files_to_copy) {
        try {
            _copy_file(file_name);
        } catch (const std::exception& error) {
            console_.line("Error copying " + file_name + ": " + error.what());
            installation_failed = true;
        }
    }
}

void ApplicationInstaller::_copy_file(const std::string& file_name) {
    const std::string source_file = platform::join_path(source_dir, file_name);
    const std::string destination_file = platform::join_path(installation_folder, file_name);
    if (file_name == "kelmapi.exe") {
        _install_api_file(source_file, destination_file);
        return;
    }
    platform_.copy_file(source_file, destination_file);
}

void ApplicationInstaller::_install_api_file(const std::string& source_file,
                                             const std::string& destination_file) {
    console_.announce("Installing API ...");
    platform_.sleep(1);
    if (platform_.exists(destination_file)) {
        console_.write("\n");
        console_.announce("API already installed, replacing ...");
        platform_.remove_file(destination_file);
    }
    platform_.copy_file(source_file, destination_file);
    console_.line("Done!");
    platform_.sleep(0.5);
}

}  // namespace installer
