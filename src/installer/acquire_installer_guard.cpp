// The installer guard and the notice of a run that finds it taken; see acquire_installer_guard.h.
#include "installer/acquire_installer_guard.h"

#include <string>

#include "installer/notice_text.h"
#include "sql_data/variants.h"

namespace installer {

std::unique_ptr<platform::InstallerGuard> acquire_installer_guard(platform::Platform& platform) {
    auto guard =
        platform.try_acquire_installer_guard(std::string(sql_data::APP_NAME_SIMPLE) + "-Installer");
    if (!guard) {
        platform.show_notice(
            "⚠️ Installation Already Running",
            notice_text({
                "Another installation of " + std::string(sql_data::APP_NAME) +
                    " is already in progress on this computer.",
                "",
                "Please wait until it finishes, then run this installer again if still needed.",
            }));
    }
    return guard;
}

}  // namespace installer
