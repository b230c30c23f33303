// Entry point: libraries from the system's folder only, then the program with its guard: the
// bundle unpacked when there is one, the data layer up, one installer object, the run, the exit
// status (installer_program.h).
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>

#include "bundle/bundle_reader.h"
#include "deployment_settings.h"
#include "installer/application_installer.h"
#include "installer/installer_program.h"
#include "platform/library_search.h"
#include "platform/os_platform.h"
#include "sql_data/config.h"
#include "sql_data/models/core_software.h"

namespace {

// Everything before the banner, made in this order and destroyed in the reverse one: the
// unpack folder outlives the installer that works from it.
class BundledInstallation final : public installer::PreparedInstallation {
  public:
    explicit BundledInstallation(platform::Platform& platform)
        : unpacked_(bundle::unpack_bundle_if_present(platform)) {
        sql_data::initialize_data_layer(platform);
        sql_data::orm::register_model<sql_data::CoreSoftwareModel>(sql_data::Base());
        installer_.emplace(
            platform, deployment_settings::MASTER_PIN, deployment_settings::KDF_SALT,
            sql_data::Base(),
            unpacked_ ? std::optional<bundle::BundledPayload>(unpacked_->payload()) : std::nullopt);
    }

    bool run_installation() override { return installer_->run_installation(); }

  private:
    std::optional<bundle::UnpackedBundle> unpacked_;
    std::optional<installer::ApplicationInstaller> installer_;
};

}  // namespace

int main() {
    // Before anything else can load a library: from here on only from the system's folder,
    // never from the folder the installer was started from. Its failure is told on stderr
    // alone: showing a notice would load the libraries of the box from wherever the search
    // still looks.
    try {
        platform::restrict_library_search();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    // Made before the run and destroyed after it, so that the operator's console is put back as
    // it was on every way out.
    const auto platform = platform::make_os_platform();
    return installer::run_installer_program(
        *platform, [&] { return std::make_unique<BundledInstallation>(*platform); });
}
