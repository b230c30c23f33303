// Security attributes for a new kernel object (a folder, a private namespace), built from a
// security descriptor's SDDL text and freed with the attributes.
#pragma once

#include <windows.h>
// sddl.h needs the types of windows.h first.
#include <sddl.h>

#include <string>

#include "platform/win32/win32_errors.h"
#include "platform/win32/win32_handles.h"

namespace platform::win32 {

// Not inheritable: the programs the installer starts get none of these objects.
class SecurityAttributes {
  public:
    SecurityAttributes(const std::wstring& descriptor, const std::string& context) {
        if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(
                descriptor.c_str(), SDDL_REVISION_1, descriptor_.out(), nullptr)) {
            throw_last_error(context);
        }
        attributes_.nLength = sizeof attributes_;
        attributes_.lpSecurityDescriptor = descriptor_.get();
        attributes_.bInheritHandle = FALSE;
    }
    SECURITY_ATTRIBUTES* get() { return &attributes_; }

  private:
    LocalMemory<PSECURITY_DESCRIPTOR> descriptor_;
    SECURITY_ATTRIBUTES attributes_{};
};

}  // namespace platform::win32
