// Acting as the signed-in user on Windows: the elevated installer impersonates, on the calling
// thread, a token with the rights the user has without elevation, so that in the user's folders
// it reaches no further than the user could.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/win32/win32_errors.h"
#include "platform/win32/win32_handles.h"
#include "platform/win32/win32_platform.h"

namespace platform {
namespace {

constexpr char CONTEXT[] = "cannot act as the signed-in user";

// How deep this thread is in act_as_signed_in_user: only the outermost scope impersonates.
thread_local int acting_depth = 0;

win32::UniqueHandle open_process_token() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY | TOKEN_DUPLICATE, &token)) {
        win32::throw_last_error(CONTEXT);
    }
    return win32::UniqueHandle(token);
}

// A variable-length piece of token information (the user), in a buffer of its size.
std::vector<unsigned char> token_information(HANDLE token, TOKEN_INFORMATION_CLASS kind) {
    DWORD size = 0;
    ::GetTokenInformation(token, kind, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    if (size == 0 || !::GetTokenInformation(token, kind, buffer.data(), size, &size)) {
        win32::throw_last_error(CONTEXT);
    }
    return buffer;
}

TOKEN_ELEVATION_TYPE elevation_type(HANDLE token) {
    TOKEN_ELEVATION_TYPE type = TokenElevationTypeDefault;
    DWORD size = 0;
    if (!::GetTokenInformation(token, TokenElevationType, &type, sizeof type, &size)) {
        win32::throw_last_error(CONTEXT);
    }
    return type;
}

// An impersonation token, on which a thread can act, made from `token`; an empty handle with
// the reason left in GetLastError when that cannot be done.
win32::UniqueHandle impersonation_copy(HANDLE token) {
    HANDLE copy = nullptr;
    ::DuplicateTokenEx(token, TOKEN_IMPERSONATE | TOKEN_QUERY, nullptr, SecurityImpersonation,
                       TokenImpersonation, &copy);
    return win32::UniqueHandle(copy);
}

// The limited token that Windows linked to the elevated one at sign-in: exactly the user's own
// rights. Only a caller holding SeTcbPrivilege gets it at a level it may impersonate; otherwise
// it is an identification token, the copy fails, and the result is empty.
win32::UniqueHandle linked_limited_token(HANDLE elevated) {
    TOKEN_LINKED_TOKEN linked{};
    DWORD size = 0;
    if (!::GetTokenInformation(elevated, TokenLinkedToken, &linked, sizeof linked, &size)) {
        win32::throw_last_error(CONTEXT);
    }
    const win32::UniqueHandle identification(linked.LinkedToken);
    return impersonation_copy(identification.get());
}

// What UAC's filter does to the elevated token, done to a copy of it: the Administrators group
// kept only to deny access, every privilege but change-notify gone, Medium integrity (so that
// the label of a High object keeps it out), and what it creates owned by the user rather than
// by Administrators.
win32::UniqueHandle filtered_token(HANDLE elevated) {
    BYTE administrators[SECURITY_MAX_SID_SIZE];
    DWORD administrators_size = sizeof administrators;
    BYTE medium[SECURITY_MAX_SID_SIZE];
    DWORD medium_size = sizeof medium;
    if (!::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators,
                              &administrators_size) ||
        !::CreateWellKnownSid(WinMediumLabelSid, nullptr, medium, &medium_size)) {
        win32::throw_last_error(CONTEXT);
    }
    SID_AND_ATTRIBUTES deny_only{administrators, 0};
    HANDLE restricted = nullptr;
    if (!::CreateRestrictedToken(elevated, DISABLE_MAX_PRIVILEGE, 1, &deny_only, 0, nullptr, 0,
                                 nullptr, &restricted)) {
        win32::throw_last_error(CONTEXT);
    }
    const win32::UniqueHandle token(restricted);
    TOKEN_MANDATORY_LABEL label{{medium, SE_GROUP_INTEGRITY}};
    std::vector<unsigned char> user = token_information(elevated, TokenUser);
    TOKEN_OWNER owner{reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid};
    if (!::SetTokenInformation(token.get(), TokenIntegrityLevel, &label,
                               sizeof label + ::GetLengthSid(medium))) {
        win32::throw_last_error(CONTEXT);
    }
    // Wine cannot change a token's owner and says so with "Invalid function"; it keeps the
    // process's, and enforces no owner anyway. Windows can, so any failure there stops.
    if (!::SetTokenInformation(token.get(), TokenOwner, &owner, sizeof owner) &&
        ::GetLastError() != ERROR_INVALID_FUNCTION) {
        win32::throw_last_error(CONTEXT);
    }
    win32::UniqueHandle copy = impersonation_copy(token.get());
    if (!copy.valid()) {
        win32::throw_last_error(CONTEXT);
    }
    return copy;
}

// The thread's own token when it impersonates already (someone else's, not the user's: then it
// would be nested), to be put back; empty when it acts with the process's token.
win32::UniqueHandle current_thread_token() {
    HANDLE token = nullptr;
    if (!::OpenThreadToken(::GetCurrentThread(), TOKEN_IMPERSONATE, TRUE, &token)) {
        if (::GetLastError() != ERROR_NO_TOKEN) {
            win32::throw_last_error(CONTEXT);
        }
        return {};
    }
    return win32::UniqueHandle(token);
}

// Nothing to take on: the installer has no more rights than the user, or acts as the user
// already in an outer scope.
class OwnRights final : public UserRights {};

// The outermost scope: the thread impersonates the user until the scope ends, then acts with
// the token it had before (the process's, as a rule).
class ImpersonatedUser final : public UserRights {
  public:
    explicit ImpersonatedUser(const win32::UniqueHandle& user) : previous_(current_thread_token()) {
        if (!::SetThreadToken(nullptr, user.get())) {
            win32::throw_last_error(CONTEXT);
        }
        ++acting_depth;
    }
    // Only the thread that took the rights on can give them back: the holder is destroyed on it.
    ~ImpersonatedUser() override {
        --acting_depth;
        ::SetThreadToken(nullptr, previous_.get());
    }

  private:
    win32::UniqueHandle previous_;
};

// An inner scope on a thread that impersonates the user already.
class NestedScope final : public UserRights {
  public:
    NestedScope() { ++acting_depth; }
    ~NestedScope() override { --acting_depth; }
};

}  // namespace

std::unique_ptr<UserRights> Win32Platform::act_as_signed_in_user() {
    if (acting_depth > 0) {
        return std::make_unique<NestedScope>();
    }
    const win32::UniqueHandle process = open_process_token();
    if (elevation_type(process.get()) != TokenElevationTypeFull) {
        return std::make_unique<OwnRights>();
    }
    win32::UniqueHandle user = linked_limited_token(process.get());
    if (!user.valid()) {
        user = filtered_token(process.get());
    }
    return std::make_unique<ImpersonatedUser>(user);
}

}  // namespace platform
