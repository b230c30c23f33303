// The program's own command-line arguments, without the program name, as UTF-8 text. On Windows
// the narrow argv of main is in the ANSI code page, which cannot hold every folder name (a
// Program Files path with "é" or "ł"); the wide command line can.
#pragma once

#include <string>
#include <vector>

namespace platform {

// argc and argv are main's; the POSIX stand-in takes them as they are, Windows reads the wide
// command line instead. Throws OsError when it cannot be read.
std::vector<std::string> program_arguments(int argc, char** argv);

}  // namespace platform
