// The program from its guard to its exit status. A second installer only says so and touches
// nothing. What must happen before the banner (the bundle unpacked, the data layer up, the
// installer object made) runs with the guard held; an error that stops it is shown as a notice,
// written to the error stream and, with the guard held, to a log in the temporary folder: an
// installer double-clicked on a damaged bundle must not just flash a console window and vanish,
// and support needs something to read.
#pragma once

#include <functional>
#include <memory>

#include "platform/platform.h"

namespace installer {

// What the steps before the banner made: the installation to run, and all it needs kept alive
// (the unpacked bundle) until it is destroyed.
class PreparedInstallation {
  public:
    virtual ~PreparedInstallation() = default;
    // True when every stage succeeded.
    virtual bool run_installation() = 0;
};

// Takes the installer guard, prepare()s the installation and runs it; returns the exit status
// (0 for a run that succeeded, 1 otherwise). Another installer holding the guard: its notice
// and 1. An error while taking the guard or from prepare(): the error's text on the error
// stream, a log in the temporary folder once the guard is held, the notice "❌ Installation
// Could Not Start", and 1. What prepare() made is destroyed before the guard is let go.
int run_installer_program(platform::Platform& platform,
                          const std::function<std::unique_ptr<PreparedInstallation>()>& prepare);

}  // namespace installer
