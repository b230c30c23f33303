// The guard name check shared by both platforms; see installer_guard.h.
#include "platform/installer_guard.h"

#include <stdexcept>
#include <string>

namespace platform {

void check_installer_guard_name(std::string_view name) {
    if (name.empty() ||
        name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) {
        throw std::invalid_argument("the installer guard needs a plain name, not '" +
                                    std::string(name) + "'");
    }
}

}  // namespace platform
