// The payload manifest: the SHA-256 of every file in a bundle's archive, by its name there
// ('/'-separated, relative to the unpack folder). The writer adds it to the archive as one more
// entry; the reader keeps it in memory and never unpacks it, so that it cannot be swapped on disk
// together with the files it vouches for. Its text has one line per file, sorted by name, as
// sha256sum prints them ("<64 hex digits>  <name>"), so support can check an unpacked payload
// with `sha256sum --check`.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "bundle/sha256.h"

namespace bundle {

// The manifest's name in the archive; the writer refuses a payload item of that name.
inline constexpr std::string_view MANIFEST_ENTRY_NAME = "payload.sha256";

class PayloadManifest {
  public:
    using Files = std::map<std::string, Sha256Digest, std::less<>>;

    // Records a file; a name recorded again keeps the later digest, as a later archive entry
    // of the same name replaces the earlier file on disk.
    void add(const std::string& name, const Sha256Digest& digest);
    std::optional<Sha256Digest> digest_of(std::string_view name) const;
    const Files& files() const { return files_; }

    std::string text() const;
    // Throws std::invalid_argument naming the first line that is not "<digest>  <name>" or
    // repeats a name.
    static PayloadManifest parse(std::string_view text);

  private:
    Files files_;
};

}  // namespace bundle
