// The error of the self-extracting bundle: a bundle that cannot be written or unpacked. what()
// names the bundle file and the reason.
#pragma once

#include <stdexcept>
#include <string>

namespace bundle {

class BundleError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace bundle
