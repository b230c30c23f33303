// Content copies from a file the Windows platform has already opened: the platform's own copies,
// which open their source by name, and the copies through a held WriteDeniedFile share them.
// Each reads the source from its current file pointer.
#pragma once

#include <windows.h>

#include <string>

namespace platform::win32 {

// Platform::copy_file from an opened source.
void copy_opened_file(HANDLE source, const std::string& to, const std::string& context);

// Platform::copy_to_new_file from an opened source.
void copy_opened_into_new_file(HANDLE source, const std::string& to, const std::string& context);

}  // namespace platform::win32
