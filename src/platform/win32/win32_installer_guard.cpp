// The Windows installer guard: a named mutex that installers in every session of the computer (a
// second administrator, a remote desktop) see, kept in a private namespace whose boundary holds
// the Administrators group. A name in Global\ can be taken by any signed-in user's program
// first, and would then keep every installer out; only an elevated administrator can create the
// namespace, and only Administrators and SYSTEM can open it.
#include <windows.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/win32/win32_errors.h"
#include "platform/win32/win32_handles.h"
#include "platform/win32/win32_platform.h"
#include "platform/win32/win32_procedure.h"
#include "platform/win32/win32_security_attributes.h"
#include "platform/win32/win32_text.h"

namespace platform {
namespace {

// The private-namespace calls, looked up in kernel32 rather than imported: Wine has none of them
// but a stub of CreateBoundaryDescriptorW, and an imported stub ends the process when called.
struct NamespaceCalls {
    decltype(&::CreateBoundaryDescriptorW) create_boundary;
    decltype(&::AddSIDToBoundaryDescriptor) add_sid;
    decltype(&::DeleteBoundaryDescriptor) delete_boundary;
    decltype(&::CreatePrivateNamespaceW) create_namespace;
    decltype(&::OpenPrivateNamespaceW) open_namespace;
    decltype(&::ClosePrivateNamespace) close_namespace;
};

// Every Windows since Vista has them; nothing when one is missing (Wine).
std::optional<NamespaceCalls> namespace_calls() {
    const HMODULE kernel32 = ::GetModuleHandleW(L"kernel32.dll");
    const NamespaceCalls calls{
        win32::try_find_procedure<decltype(&::CreateBoundaryDescriptorW)>(
            kernel32, "CreateBoundaryDescriptorW"),
        win32::try_find_procedure<decltype(&::AddSIDToBoundaryDescriptor)>(
            kernel32, "AddSIDToBoundaryDescriptor"),
        win32::try_find_procedure<decltype(&::DeleteBoundaryDescriptor)>(
            kernel32, "DeleteBoundaryDescriptor"),
        win32::try_find_procedure<decltype(&::CreatePrivateNamespaceW)>(kernel32,
                                                                        "CreatePrivateNamespaceW"),
        win32::try_find_procedure<decltype(&::OpenPrivateNamespaceW)>(kernel32,
                                                                      "OpenPrivateNamespaceW"),
        win32::try_find_procedure<decltype(&::ClosePrivateNamespace)>(kernel32,
                                                                      "ClosePrivateNamespace"),
    };
    if (calls.create_boundary == nullptr || calls.add_sid == nullptr ||
        calls.delete_boundary == nullptr || calls.create_namespace == nullptr ||
        calls.open_namespace == nullptr || calls.close_namespace == nullptr) {
        return std::nullopt;
    }
    return calls;
}

// The boundary that a namespace's creator and openers must be within: the Administrators group,
// enabled in their token (an elevated administrator, or SYSTEM).
class AdministratorsBoundary {
  public:
    AdministratorsBoundary(const NamespaceCalls& calls, const std::wstring& name,
                           const std::string& context)
        : calls_(calls), boundary_(calls.create_boundary(name.c_str(), 0)) {
        if (boundary_ == nullptr) {
            win32::throw_last_error(context);
        }
        BYTE administrators[SECURITY_MAX_SID_SIZE];
        DWORD size = sizeof administrators;
        if (!::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size) ||
            !calls.add_sid(&boundary_, administrators)) {
            const DWORD error = ::GetLastError();
            calls_.delete_boundary(boundary_);
            win32::throw_os_error(context, error);
        }
    }
    AdministratorsBoundary(const AdministratorsBoundary&) = delete;
    AdministratorsBoundary& operator=(const AdministratorsBoundary&) = delete;
    ~AdministratorsBoundary() { calls_.delete_boundary(boundary_); }

    HANDLE get() const { return boundary_; }

  private:
    NamespaceCalls calls_;
    HANDLE boundary_;
};

// A handle to the namespace, closed without destroying the namespace: another installer that
// opened it may still hold the mutex in it.
class PrivateNamespace {
  public:
    PrivateNamespace(const NamespaceCalls& calls, HANDLE handle) : calls_(calls), handle_(handle) {}
    PrivateNamespace(const PrivateNamespace&) = delete;
    PrivateNamespace& operator=(const PrivateNamespace&) = delete;
    ~PrivateNamespace() { calls_.close_namespace(handle_, 0); }

  private:
    NamespaceCalls calls_;
    HANDLE handle_;
};

// Full control for Administrators and SYSTEM only, nothing inherited from elsewhere.
constexpr wchar_t NAMESPACE_DESCRIPTOR[] = L"D:P(A;;GA;;;BA)(A;;GA;;;SY)";

// Creates the namespace `name`, or opens it when a running installer has made it already. The
// namespace goes when its last handle is closed, so an installer that ends between the two calls
// can leave neither to open: creating is then tried again.
std::unique_ptr<PrivateNamespace> create_or_open_namespace(const NamespaceCalls& calls,
                                                           const std::string& name) {
    const std::string context = "cannot create the private namespace '" + name + "'";
    const std::wstring wide_name = win32::to_wide(name, "the namespace name");
    const AdministratorsBoundary boundary(calls, wide_name, context);
    win32::SecurityAttributes security(NAMESPACE_DESCRIPTOR, context);
    constexpr int ATTEMPTS = 3;
    DWORD error = ERROR_SUCCESS;
    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
        if (HANDLE created =
                calls.create_namespace(security.get(), boundary.get(), wide_name.c_str())) {
            return std::make_unique<PrivateNamespace>(calls, created);
        }
        error = ::GetLastError();
        if (error != ERROR_ALREADY_EXISTS) {
            break;
        }
        if (HANDLE opened = calls.open_namespace(boundary.get(), wide_name.c_str())) {
            return std::make_unique<PrivateNamespace>(calls, opened);
        }
        error = ::GetLastError();
        if (error != ERROR_PATH_NOT_FOUND && error != ERROR_FILE_NOT_FOUND) {
            break;
        }
    }
    win32::throw_os_error(context, error);
}

// Owns the mutex, and the namespace it lives in for as long. A mutex belongs to the thread that
// took it, so the holder must be destroyed on that thread (main's, for the installer).
class MutexGuard final : public InstallerGuard {
  public:
    MutexGuard(std::unique_ptr<PrivateNamespace> name_space, win32::UniqueHandle mutex)
        : namespace_(std::move(name_space)), mutex_(std::move(mutex)) {}
    ~MutexGuard() override { ::ReleaseMutex(mutex_.get()); }

  private:
    // Declared first, so that it is closed after the mutex.
    std::unique_ptr<PrivateNamespace> namespace_;
    win32::UniqueHandle mutex_;
};

}  // namespace

std::unique_ptr<InstallerGuard> Win32Platform::try_acquire_installer_guard(std::string_view name) {
    check_installer_guard_name(name);
    const std::string plain_name(name);
    std::unique_ptr<PrivateNamespace> name_space;
    std::string mutex_name;
    if (const auto calls = namespace_calls()) {
        name_space = create_or_open_namespace(*calls, plain_name);
        mutex_name = plain_name + "\\" + plain_name;
    } else {
        // Only where the system has no private namespaces (Wine): the same exclusion, but open
        // to a program that takes the name first.
        mutex_name = "Global\\" + plain_name;
    }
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
            return std::make_unique<MutexGuard>(std::move(name_space), std::move(mutex));
        case WAIT_TIMEOUT:
            return nullptr;
        default:
            win32::throw_last_error("cannot take the mutex '" + mutex_name + "'");
    }
}

}  // namespace platform
