// Unpacks the self-extracting bundle that the installer's program may carry (bundle_writer.h)
// into a fresh unpack folder (Platform::create_unpack_folder: on Windows writable by
// administrators only), which serves as payload root and source folder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "bundle/bundle_error.h"
#include "bundle/payload_manifest.h"
#include "platform/platform.h"

namespace bundle {

// What the installer needs of an unpacked bundle: where its payload lies and what each payload
// file held when the bundle was written.
struct BundledPayload {
    // Absolute, in the platform's native form, without a trailing separator.
    std::string directory;
    PayloadManifest manifest;
};

// The unpack folder of a bundle; removed with everything in it when this object is destroyed.
class UnpackedBundle {
  public:
    UnpackedBundle(platform::Platform& platform, std::string directory);
    UnpackedBundle(UnpackedBundle&& other) noexcept;
    UnpackedBundle(const UnpackedBundle&) = delete;
    UnpackedBundle& operator=(const UnpackedBundle&) = delete;
    UnpackedBundle& operator=(UnpackedBundle&&) = delete;
    ~UnpackedBundle();

    const std::string& directory() const { return payload_.directory; }
    const BundledPayload& payload() const { return payload_; }

  private:
    // The manifest is known only once the folder is filled, and the folder must be owned (and
    // removed on failure) from the moment it exists.
    friend UnpackedBundle unpack_bundle(platform::Platform& platform,
                                        const std::string& bundle_path, std::uint64_t bundle_size);
    void set_manifest(PayloadManifest manifest) { payload_.manifest = std::move(manifest); }

    platform::Platform* platform_;
    BundledPayload payload_;
};

// Unpacks the bundle that the file at bundle_path holds, written with bundle_size bytes (what
// its program's marker records, bundle_marker.h). Throws BundleError, naming the file and the
// reason, for a file of another size (a truncated bundle; a longer file only when all that
// follows the bundle is its Authenticode signature, pe_certificate_table.h), a missing or damaged
// trailer or archive, an entry that is not a regular file or folder under a plain relative name,
// or a payload manifest that is missing or does not list exactly the unpacked files with their
// SHA-256; the unpack folder is then removed and nothing was written outside it.
UnpackedBundle unpack_bundle(platform::Platform& platform, const std::string& bundle_path,
                             std::uint64_t bundle_size);

// unpack_bundle for the running program itself (platform.executable_path()), as its own marker
// records. Nothing when the marker says the program is not bundled; its file is not read then.
std::optional<UnpackedBundle> unpack_bundle_if_present(platform::Platform& platform);

}  // namespace bundle
