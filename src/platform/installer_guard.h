// The one-installer-at-a-time guard: while a process holds it, no other installer of the same
// product on this computer can take it. Destroying the holder gives it up; so does the end of
// the holding process, killed or not, because the OS drops the underlying lock with it.
#pragma once

#include <string_view>

namespace platform {

class InstallerGuard {
  public:
    InstallerGuard(const InstallerGuard&) = delete;
    InstallerGuard& operator=(const InstallerGuard&) = delete;
    virtual ~InstallerGuard() = default;

  protected:
    InstallerGuard() = default;
};

// The name becomes part of an OS object's name (a lock file, a named mutex), so it must be a
// plain name: not empty, without separators or NUL. Throws std::invalid_argument otherwise.
void check_installer_guard_name(std::string_view name);

}  // namespace platform
