// Deleting while another program briefly holds a file; see win32_removal_wait.h.
#include "platform/win32/win32_removal_wait.h"

#include "platform/win32/win32_errors.h"

namespace platform::win32 {
namespace {

// A scanner lets go of a file within a fraction of a second, seldom more than one: short pauses
// catch the moment it does. 30 pauses of 0.1 s: a removal waits 3 seconds in all before it
// reports what still holds it up.
constexpr double PAUSE_SECONDS = 0.1;
constexpr int MOST_PAUSES = 30;

bool may_clear_by_itself(DWORD error_code) {
    return is_in_use(error_code) || error_code == ERROR_DIR_NOT_EMPTY;
}

}  // namespace

DWORD RemovalWait::error_of(const std::function<BOOL()>& deletion) {
    while (true) {
        if (deletion()) {
            return ERROR_SUCCESS;
        }
        const DWORD error = ::GetLastError();
        if (!may_clear_by_itself(error) || pauses_ == MOST_PAUSES) {
            return error;
        }
        platform_.sleep(PAUSE_SECONDS);
        ++pauses_;
    }
}

}  // namespace platform::win32
