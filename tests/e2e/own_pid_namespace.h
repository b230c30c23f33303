// A PID namespace of its own for a program that runs installers. Every installer run stops the
// processes it finds named like the product; inside a namespace of its own it finds only the
// processes its test started, so tests may run side by side and never stop anything of the
// developer's or of another test, on this machine or in another checkout.
#pragma once

#include <optional>
#include <string>

namespace test_support {

// Moves the rest of this program into a new PID namespace with a /proc of its own, as
// `unshare --pid --fork --mount-proc` does: the program goes on in a child that runs as the
// namespace's second process, under a first one that only reaps, since orphans of the
// installer's process tree are handed to it. The calling process and the reaper wait and exit
// with that child's status (128 + the signal that ended it), and the namespace's processes are
// killed when the calling process dies (a test timeout). Without root, a user namespace that
// maps the user onto themselves gives the rights to make it, as `unshare -r` does, but keeps
// every id as it was, so that a test that needs root still sees that it has none.
//
// Returns in the child, with nothing; or, when no namespace can be made (the kernel or a
// container forbids it), in the calling process with the reason, and the caller goes on
// outside one.
std::optional<std::string> continue_in_own_pid_namespace();

}  // namespace test_support
