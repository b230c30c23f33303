// Opening, reading, writing and copying files the POSIX stand-in works on by descriptor, shared by
// its file operations, its append-only files and the files it holds open for checking. The copies
// read the source from its current offset.
#pragma once

#include <cstddef>
#include <string>

namespace platform::posix {

// An existing file opened for reading, for a FileDescriptor to own. Throws with `context`.
int open_for_reading(const std::string& path, const std::string& context);

// Reads what is there, up to size bytes; 0 at the end of the file.
std::size_t read_some(int fd, char* data, std::size_t size, const std::string& context);

// Writes all of it, however many calls the kernel needs.
void write_all(int fd, const char* data, std::size_t size, const std::string& context);

// Platform::copy_file from an opened source.
void copy_file(int source_fd, const std::string& to, const std::string& context);

// Platform::copy_to_new_file from an opened source.
void copy_to_new_file(int source_fd, const std::string& to, const std::string& context);

}  // namespace platform::posix
