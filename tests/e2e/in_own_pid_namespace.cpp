// Runs a program in a PID namespace of its own: `in_own_pid_namespace <program> [arguments...]`.
// The end-to-end tests use it to show that an installer run there leaves alone the processes
// outside it. Fails, saying why, where no namespace can be made.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "own_pid_namespace.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: in_own_pid_namespace <program> [arguments...]\n");
        return 2;
    }
    if (const auto why_not = test_support::continue_in_own_pid_namespace()) {
        std::fprintf(stderr, "in_own_pid_namespace: %s\n", why_not->c_str());
        return 125;
    }
    ::execv(argv[1], argv + 1);
    std::fprintf(stderr, "in_own_pid_namespace: cannot run '%s': %s\n", argv[1],
                 std::strerror(errno));
    return 127;
}
