// A payload file about to be copied or started. In a bundled run it is held open with writing
// denied from the moment its contents are checked against the payload manifest until this object
// is destroyed, and copies read through that same handle: what is copied or started is what was
// checked. An unbundled run has no manifest (nothing was recorded), and its files are used by
// name, unchecked.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "bundle/payload_manifest.h"
#include "platform/platform.h"

namespace installer {

class PayloadFile {
  public:
    // path: a file directly in the payload root, listed in `manifest` under its file name;
    // manifest: null in an unbundled run; operation: what comes next ("copy", "start"), for the
    // error "cannot <operation> '<path>': <reason>" thrown when the manifest does not list the file
    // or its contents are not the ones recorded there.
    PayloadFile(platform::Platform& platform, std::string path,
                const bundle::PayloadManifest* manifest, std::string_view operation);

    const std::string& path() const { return path_; }
    // Platform::copy_file and Platform::copy_to_new_file from this file.
    void copy_file(const std::string& to);
    void copy_to_new_file(const std::string& to);

  private:
    platform::Platform& platform_;
    std::string path_;
    std::unique_ptr<platform::HeldFile> held_;
};

}  // namespace installer
