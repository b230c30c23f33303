// The bundle reader; see bundle_reader.h. The archive is located and checked first
// (bundle_archive.h), and only then is an unpack folder made and the archive unpacked into it
// (bundle_extraction.h).
#include "bundle/bundle_reader.h"

#include <exception>
#include <utility>

#include "bundle/bundle_archive.h"
#include "bundle/bundle_extraction.h"
#include "bundle/bundle_marker.h"
#include "bundle/bundle_trailer.h"

namespace bundle {

UnpackedBundle::UnpackedBundle(platform::Platform& platform, std::string directory)
    : platform_(&platform), payload_{std::move(directory), {}} {}

UnpackedBundle::UnpackedBundle(UnpackedBundle&& other) noexcept
    : platform_(other.platform_),
      payload_{std::exchange(other.payload_.directory, std::string()),
               std::move(other.payload_.manifest)} {}

UnpackedBundle::~UnpackedBundle() {
    if (payload_.directory.empty()) {
        return;
    }
    try {
        platform_->remove_tree(payload_.directory);
    } catch (const std::exception&) {
        // Runs at exit or while another error unwinds; a leftover temporary folder must not
        // replace that outcome.
    }
}

UnpackedBundle unpack_bundle(platform::Platform& platform, const std::string& bundle_path,
                             std::uint64_t bundle_size) {
    BundleFile file(bundle_path);
    const BundleTrailer trailer = locate_checked_archive(file, bundle_size);
    UnpackedBundle unpacked(platform, platform.create_unpack_folder());
    unpacked.set_manifest(
        extract_payload(file, trailer, platform.final_path(unpacked.directory())));
    return unpacked;
}

std::optional<UnpackedBundle> unpack_bundle_if_present(platform::Platform& platform) {
    const std::optional<std::uint64_t> bundle_size = own_bundle_size();
    if (!bundle_size) {
        return std::nullopt;
    }
    return unpack_bundle(platform, platform.executable_path(), *bundle_size);
}

}  // namespace bundle
