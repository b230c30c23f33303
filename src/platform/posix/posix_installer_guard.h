// The POSIX stand-in of the one-installer-at-a-time guard: an advisory lock (flock) on a file in
// the Program Files folder, so that installers sharing that folder exclude each other while
// sandboxes with folders of their own do not. The kernel drops the lock with the last descriptor
// of the file, so a killed holder leaves it free.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/installer_guard.h"

namespace platform::posix {

// Locks "<folder>/.<name>.lock" (created when missing, removed again on release) without
// waiting; null when another holder has it. The folder must exist. Throws OsError
// (PermissionError when refused) when the file cannot be made or locked.
std::unique_ptr<InstallerGuard> try_lock_installer_guard(const std::string& folder,
                                                         std::string_view name);

}  // namespace platform::posix
