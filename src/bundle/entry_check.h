// The rule for what a bundle may unpack: regular files and folders under plain relative names,
// so that nothing can land outside the unpack folder.
#pragma once

#include <archive_entry.h>

#include <optional>
#include <string>

namespace bundle {

// Why the entry must not be unpacked, or nothing when it is safe.
std::optional<std::string> unsafe_entry_reason(archive_entry* entry);

}  // namespace bundle
