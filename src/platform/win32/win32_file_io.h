// Opening, reading, writing and copying files the Windows platform works on by handle, shared by
// its file operations, its append-only files and the files it holds open for checking. The copies
// read the source from its current file pointer.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

#include "platform/win32/win32_handles.h"

namespace platform::win32 {

// A path for the wide Windows calls; an error names it when it is not valid UTF-8.
std::wstring wide_path(const std::string& path);

// An existing file opened for reading and shared for reading only: while the handle lives,
// nobody may write to the file, rename it or delete it. Throws with `context`.
UniqueHandle open_for_reading(const std::wstring& path, const std::string& context);

// Reads what is there, up to size bytes; 0 at the end of the file.
std::size_t read_some(HANDLE file, char* data, std::size_t size, const std::string& context);

// Writes all of it, however many calls the system needs.
void write_all(HANDLE file, const char* data, std::size_t size, const std::string& context);

// Platform::copy_file from an opened source.
void copy_file(HANDLE source, const std::string& to, const std::string& context);

// Platform::copy_to_new_file from an opened source.
void copy_to_new_file(HANDLE source, const std::string& to, const std::string& context);

}  // namespace platform::win32
