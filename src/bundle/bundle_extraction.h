// Unpacking a bundle's checked archive (bundle_archive.h) into a folder. Each entry must pass the
// unpack rule (entry_check.h) and is written under its full path inside the folder, so that
// extraction neither uses nor changes the process's working directory; each file is hashed on
// its way to disk, and the payload manifest, kept in memory only, must describe exactly the
// files unpacked.
#pragma once

#include <string>

#include "bundle/bundle_archive.h"
#include "bundle/bundle_trailer.h"
#include "bundle/payload_manifest.h"

namespace bundle {

// Unpacks every entry but the manifest of the archive that `trailer` places in `file` into
// `folder`, and returns that manifest. `folder` is an existing folder given by its final path
// (Platform::final_path): absolute, with no link on the way, since libarchive refuses to write
// through a link anywhere on an entry's path. Throws BundleError naming the file and the reason;
// what was unpacked until then stays in the folder, for its owner to remove.
PayloadManifest extract_payload(BundleFile& file, const BundleTrailer& trailer,
                                const std::string& folder);

}  // namespace bundle
