// Content copies from a file the POSIX stand-in has already opened: the platform's own copies,
// which open their source by name, and the copies through a held WriteDeniedFile share them.
// Each reads the source from its current offset.
#pragma once

#include <cstddef>
#include <string>

namespace platform::posix {

// Reads what is there, up to size bytes; 0 at the end of the file.
std::size_t read_some(int fd, char* data, std::size_t size, const std::string& context);

// Platform::copy_file from an opened source.
void copy_opened_file(int source_fd, const std::string& to, const std::string& context);

// Platform::copy_to_new_file from an opened source.
void copy_opened_into_new_file(int source_fd, const std::string& to, const std::string& context);

}  // namespace platform::posix
