// Unpacks the self-extracting bundle that the installer's program may carry (bundle_writer.h)
// into a fresh unpack folder (Platform::create_unpack_folder: on Windows writable by
// administrators only), which serves as payload root and source folder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "bundle/bundle_error.h"
#include "platform/platform.h"

namespace bundle {

// The unpack folder of a bundle; removed with everything in it when this object is destroyed.
class UnpackedBundle {
  public:
    UnpackedBundle(platform::Platform& platform, std::string directory);
    UnpackedBundle(UnpackedBundle&& other) noexcept;
    UnpackedBundle(const UnpackedBundle&) = delete;
    UnpackedBundle& operator=(const UnpackedBundle&) = delete;
    UnpackedBundle& operator=(UnpackedBundle&&) = delete;
    ~UnpackedBundle();

    // Absolute, in the platform's native form, without a trailing separator.
    const std::string& directory() const { return directory_; }

  private:
    platform::Platform* platform_;
    std::string directory_;
};

// Unpacks the bundle that the file at bundle_path holds, written with bundle_size bytes (what
// its program's marker records, bundle_marker.h). Throws BundleError, naming the file and the
// reason, for a file of another size (a truncated bundle; a longer file only when all that
// follows the bundle is its Authenticode signature, pe_certificate_table.h), a missing or damaged
// trailer or archive, or an entry that is not a regular file or folder under a plain relative name;
// the unpack folder is then removed and nothing was written outside it.
UnpackedBundle unpack_bundle(platform::Platform& platform, const std::string& bundle_path,
                             std::uint64_t bundle_size);

// unpack_bundle for the running program itself (platform.executable_path()), as its own marker
// records. Nothing when the marker says the program is not bundled; its file is not read then.
std::optional<UnpackedBundle> unpack_bundle_if_present(platform::Platform& platform);

}  // namespace bundle
