// Entry point: libraries from the system's folder only, the guard that lets one installer run
// at a time, the bundle unpacked when there is one, the data layer up, one installer object, the
// run, the exit status. An error before the banner (library search, guard, bundle, data layer,
// installer construction) stops the program with its text on stderr and exit status 1.
#include <cstdio>
#include <exception>
#include <optional>
#include <string>

#include "bundle/bundle_reader.h"
#include "deployment_settings.h"
#include "installer/application_installer.h"
#include "installer/single_installer.h"
#include "platform/library_search.h"
#include "platform/os_platform.h"
#include "sql_data/config.h"
#include "sql_data/models/core_software.h"

namespace {

// An error before the banner: its text on stderr, after whatever was printed, and exit status 1.
int stop_with(const std::exception& error) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
}

}  // namespace

int main() {
    // Before anything else can load a library: from here on only from the system's folder,
    // never from the folder the installer was started from.
    try {
        platform::restrict_library_search();
    } catch (const std::exception& error) {
        return stop_with(error);
    }
    // Outside the try block, so that it is destroyed (the operator's console put back as it
    // was) on every way out of main, after an error has been printed.
    const auto platform = platform::make_os_platform();
    try {
        // First of all: a second installer must not unpack, print or touch anything. Declared
        // before the unpack folder, so that the guard is held until that folder is gone too.
        const auto guard = installer::acquire_installer_guard(*platform);
        if (!guard) {
            return 1;
        }
        // Declared before the run so that the unpack folder outlives it and is removed on every
        // way out of this block.
        const auto unpacked = bundle::unpack_bundle_if_present(*platform);
        sql_data::initialize_data_layer(*platform);
        sql_data::orm::register_model<sql_data::CoreSoftwareModel>(sql_data::Base());
        installer::ApplicationInstaller installer(
            *platform, deployment_settings::MASTER_PIN, deployment_settings::KDF_SALT,
            sql_data::Base(),
            unpacked ? std::optional<bundle::BundledPayload>(unpacked->payload()) : std::nullopt);
        return installer.run_installation() ? 0 : 1;
    } catch (const std::exception& error) {
        return stop_with(error);
    }
}
