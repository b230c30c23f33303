// The installer's own error: raised only when a component stage aborts the run.
#pragma once

#include <stdexcept>

namespace installer {

class InstallationError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace installer
