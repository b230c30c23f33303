// Copies the payload tool files into the product's folder, each checked against the bundle's
// record right before it is copied. A file that cannot be installed, or is not the one the bundle
// was built with, is reported and remembered; the next file is still tried. The API executable is
// put in place in one step, so that a failed copy never costs the installed one.
#include <exception>
#include <string>

#include "installer/application_installer.h"
#include "installer/unused_file_name.h"
#include "platform/path_text.h"

namespace installer {
namespace {

// Copies the source whole under a staging name beside destination_file, then renames it over
// destination_file: if the copy fails, the installed file stays as it was, and a staging file
// that cannot be put in place is removed again. A payload that lies beside the installed file
// (the installer started from the product's folder) is the installed file itself; it is read
// whole into the staging file before anything replaces it, so it survives unchanged.
void replace_with_staged_copy(platform::Platform& platform, PayloadFile source,
                              const std::string& destination_file) {
    const std::string staged = place_under_unused_name(
        platform::parent_path(destination_file), platform::file_name(destination_file), ".new",
        [&](const std::string& candidate) { source.copy_to_new_file(candidate); });
    try {
        platform.replace_file(staged, destination_file);
    } catch (const std::exception&) {
        try {
            platform.remove_file(staged);
        } catch (const std::exception&) {
            // The failed replacement is what the operator must learn about; a staging file
            // left beside it is harmless and the next run picks another name.
        }
        throw;
    }
}

}  // namespace

void ApplicationInstaller::_install_files() {
    for (const auto& file_name : files_to_copy) {
        try {
            _copy_file(file_name);
        } catch (const std::exception& error) {
            console_.error("Error copying " + file_name, error);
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
    open_payload_file(source_file, "copy").copy_file(destination_file);
}

void ApplicationInstaller::_install_api_file(const std::string& source_file,
                                             const std::string& destination_file) {
    console_.announce("Installing API ...");
    platform_.sleep(1);
    if (platform_.exists(destination_file)) {
        console_.write("\n");
        console_.announce("API already installed, replacing ...");
    }
    replace_with_staged_copy(platform_, open_payload_file(source_file, "copy"), destination_file);
    console_.line("Done!");
    platform_.sleep(0.5);
}

}  // namespace installer
