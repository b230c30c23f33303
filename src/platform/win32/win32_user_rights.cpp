// Acting as the signed-in user on Windows. Until the limited token is impersonated here, the
// elevated installer keeps its own rights in the user's folders.
#include "platform/win32/win32_platform.h"

namespace platform {
namespace {

class OwnRights final : public UserRights {};

}  // namespace

std::unique_ptr<UserRights> Win32Platform::act_as_signed_in_user() {
    return std::make_unique<OwnRights>();
}

}  // namespace platform
