// What the Windows platform tells about the machine: the true version and build number (from
// RtlGetVersion, which unlike GetVersionExW is not bent by compatibility shims), the update
// revision from the registry, and the user's logon name.
#include <windows.h>

#include <string>

#include "platform/errors.h"
#include "platform/win32/win32_errors.h"
#include "platform/win32/win32_platform.h"
#include "platform/win32/win32_procedure.h"
#include "platform/win32/win32_text.h"

namespace platform {
namespace {

using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOW*);

// ntdll is mapped into every process, so looking the function up loads nothing.
OSVERSIONINFOW true_version() {
    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof version;
    const auto rtl_get_version = win32::find_procedure<RtlGetVersionFunction>(
        ::GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion", "cannot read the Windows version");
    if (rtl_get_version(&version) != 0) {
        throw OsError("cannot read the Windows version: RtlGetVersion failed");
    }
    return version;
}

// The update build revision ("19045.3693" rather than "19045"), when the registry tells it.
std::string update_revision_suffix() {
    DWORD revision = 0;
    DWORD size = sizeof revision;
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
                       L"UBR", RRF_RT_REG_DWORD, nullptr, &revision, &size) != ERROR_SUCCESS) {
        return "";
    }
    // Appended, not "." + ...: GCC 12 reports a false -Wrestrict on that.
    std::string suffix(".");
    return suffix.append(std::to_string(revision));
}

}  // namespace

std::string Win32Platform::os_description() {
    const OSVERSIONINFOW version = true_version();
    std::string text("Windows ");
    text.append(std::to_string(version.dwMajorVersion))
        .append(".")
        .append(std::to_string(version.dwMinorVersion))
        .append(" (build ")
        .append(std::to_string(version.dwBuildNumber))
        .append(update_revision_suffix())
        .append(")");
    if (version.szCSDVersion[0] != L'\0') {
        text.append(" ").append(win32::to_utf8_lossy(version.szCSDVersion));
    }
    return text;
}

std::string Win32Platform::user_name() {
    std::wstring name(257, L'\0');
    DWORD size = static_cast<DWORD>(name.size());
    while (!::GetUserNameW(name.data(), &size)) {
        if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || size <= name.size()) {
            win32::throw_last_error("cannot find the user's name");
        }
        name.resize(size);
    }
    // size counts the terminating null.
    name.resize(size > 0 ? size - 1 : 0);
    return win32::to_utf8(name, "the user's name");
}

}  // namespace platform
