// The current user's own descriptor; see win32_security_descriptor.h.
#include "platform/win32/win32_security_descriptor.h"

#include <windows.h>
// sddl.h needs the types of windows.h first.
#include <sddl.h>

#include <vector>

#include "platform/win32/win32_errors.h"
#include "platform/win32/win32_handles.h"

namespace platform::win32 {

std::wstring owner_only_descriptor(const std::string& context) {
    UniqueHandle token;
    HANDLE raw_token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw_token)) {
        throw_last_error(context);
    }
    token.reset(raw_token);
    DWORD size = 0;
    ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> user(size);
    if (size == 0 || !::GetTokenInformation(token.get(), TokenUser, user.data(), size, &size)) {
        throw_last_error(context);
    }
    LocalMemory<wchar_t*> sid_text;
    if (!::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid,
                                  sid_text.out())) {
        throw_last_error(context);
    }
    return std::wstring(L"D:P(A;OICI;FA;;;") + sid_text.get() + L")";
}

}  // namespace platform::win32
