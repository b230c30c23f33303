// One installer at a time. Every run stops the processes named like the product, and the
// installer itself is named so; a second installer started meanwhile (the bundle double-clicked
// twice) would stop the first in the middle of its work, a reset PIN on screen perhaps. So each
// run takes a guard before anything else and holds it to its end, and a run that finds it taken
// only says so.
#pragma once

#include <memory>

#include "platform/platform.h"

namespace installer {

// Takes the guard "<APP_NAME_SIMPLE>-Installer" and returns its holder. When another installer
// holds it, shows the notice "⚠️ Installation Already Running" and returns null, having written
// nothing to the console, stopped no process and touched no file. OS errors propagate.
std::unique_ptr<platform::InstallerGuard> acquire_installer_guard(platform::Platform& platform);

}  // namespace installer
