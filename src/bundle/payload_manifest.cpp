// The payload manifest's text form; see payload_manifest.h.
#include "bundle/payload_manifest.h"

#include <stdexcept>

namespace bundle {
namespace {

// Two spaces between digest and name, as sha256sum prints them; DIGEST_DIGITS is 64 for the
// 32-byte digest.
constexpr std::string_view SEPARATOR = "  ";
constexpr std::size_t DIGEST_DIGITS = 2 * std::tuple_size_v<Sha256Digest>;

}  // namespace

void PayloadManifest::add(const std::string& name, const Sha256Digest& digest) {
    files_.insert_or_assign(name, digest);
}

std::optional<Sha256Digest> PayloadManifest::digest_of(std::string_view name) const {
    const auto found = files_.find(name);
    if (found == files_.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::string PayloadManifest::text() const {
    std::string text;
    // The map is ordered by name, so the text comes out sorted, and every line ends in '\n', the
    // last one included.
    for (const auto& [name, digest] : files_) {
        text.append(to_hex(digest)).append(SEPARATOR).append(name).append("\n");
    }
    return text;
}

PayloadManifest PayloadManifest::parse(std::string_view text) {
    PayloadManifest manifest;
    std::size_t line_number = 0;
    while (!text.empty()) {
        ++line_number;
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        const std::string where = "line " + std::to_string(line_number);
        const std::optional<Sha256Digest> digest = digest_from_hex(line.substr(0, DIGEST_DIGITS));
        // The order matters: the separator is read only after the digest parsed, which proves the
        // line has at least 64 characters, since substr past the end would throw
        // std::out_of_range. A last line without '\n', a missing separator and an empty name are
        // all refused.
        if (end == std::string_view::npos || !digest ||
            line.substr(DIGEST_DIGITS, SEPARATOR.size()) != SEPARATOR ||
            line.size() == DIGEST_DIGITS + SEPARATOR.size()) {
            throw std::invalid_argument(where + " is not \"<SHA-256>  <name>\"");
        }
        const std::string name(line.substr(DIGEST_DIGITS + SEPARATOR.size()));
        // Unlike add, which replaces a repeated name, parse treats a repeat as an error.
        if (!manifest.files_.emplace(name, *digest).second) {
            throw std::invalid_argument(where + " lists '" + name + "' again");
        }
        text.remove_prefix(end + 1);
    }
    return manifest;
}

}  // namespace bundle
