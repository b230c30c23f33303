// The end-to-end tests' entry point: the tests run in a PID namespace of their own, so that the
// installers they start stop only the processes the tests started.
#include <gtest/gtest.h>

#include <cstdio>

#include "installer_runs_lock.h"
#include "own_pid_namespace.h"

int main(int argc, char** argv) {
    if (const auto why_not = test_support::continue_in_own_pid_namespace()) {
        std::fprintf(stderr,
                     "end-to-end tests: no PID namespace of their own (%s); they take turns "
                     "with every other installer run on this machine instead\n",
                     why_not->c_str());
        test_support::take_turns_with_other_installer_runs();
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
