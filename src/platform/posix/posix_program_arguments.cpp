// The program's arguments on the POSIX stand-in: argv is UTF-8 already; see program_arguments.h.
#include "platform/program_arguments.h"

namespace platform {

std::vector<std::string> program_arguments(int argc, char** argv) {
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

}  // namespace platform
