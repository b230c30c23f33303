// The Windows installer guard: a named mutex in the Global\ namespace, so that installers in
// every session of the computer (a second administrator, a remote desktop) exclude each other.
#include <windows.h>

#include <memory>
#include <string>

#include "platform/win32/win32_errors.h"
#include "platform/win32/win32_handles.h"
#include "platform/win32/win32_platform.h"
#include "platform/win32/win32_text.h"

namespace platform {
namespace {

// Owns the mutex. A mutex belongs to the thread that took it, so the holder must be destroyed
// on that thread (main's, for the installer).
class MutexGuard final : public InstallerGuard {
  public:
    explicit MutexGuard(win32::UniqueHandle mutex) : mutex_(std::move(mutex)) {}
    ~MutexGuard() override { ::ReleaseMutex(mutex_.get()); }

  private:
    win32::UniqueHandle mutex_;
};

}  // namespace

std::unique_ptr<InstallerGuard> Win32Platform::try_acquire_installer_guard(std::string_view name) {
    check_installer_guard_name(name);
    const std::string mutex_name = "Global\\" + std::string(name);
    // Not inheritable (no security attributes): the programs the installer starts must not
    // keep the mutex alive after the run.
    win32::UniqueHandle mutex(
        ::CreateMutexW(nullptr, FALSE, win32::to_wide(mutex_name, "the mutex name").c_str()));
    if (!mutex.valid()) {
        win32::throw_last_error("cannot create the mutex '" + mutex_name + "'");
    }
    switch (::WaitForSingleObject(mutex.get(), 0)) {
        case WAIT_OBJECT_0:
        // Left by an installer that was killed: that run is over, and this one takes over.
        case WAIT_ABANDONED:
            return std::make_unique<MutexGuard>(std::move(mutex));
        case WAIT_TIMEOUT:
            return nullptr;
        default:
            win32::throw_last_error("cannot take the mutex '" + mutex_name + "'");
    }
}

}  // namespace platform
