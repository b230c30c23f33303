// Taking turns with every other installer run on this machine, for test programs that cannot
// run in a PID namespace of their own (own_pid_namespace.h): outside one, every installer run
// stops all processes named like the product machine-wide, other runs' setup programs and
// bundles included.
#pragma once

namespace test_support {

// From the first test to the end of the program, holds the lock that scripts/demo and every
// such test program take.
void take_turns_with_other_installer_runs();

}  // namespace test_support
