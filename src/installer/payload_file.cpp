// Payload files checked against the bundle's manifest; see payload_file.h.
#include "installer/payload_file.h"

#include <stdexcept>

#include "bundle/sha256.h"
#include "platform/path_text.h"

namespace installer {

PayloadFile::PayloadFile(platform::Platform& platform, std::string path,
                         const bundle::PayloadManifest* manifest, std::string_view operation)
    : platform_(platform), path_(std::move(path)) {
    // With no manifest held_ stays null, nothing is checked, and every copy goes by path.
    if (manifest == nullptr) {
        return;
    }
    // For example, operation "copy" gives errors beginning "cannot copy '<path>': ".
    const std::string failure = "cannot " + std::string(operation) + " '" + path_ + "': ";
    const std::optional<bundle::Sha256Digest> recorded =
        manifest->digest_of(platform::file_name(path_));
    if (!recorded) {
        throw std::runtime_error(failure + "the bundle was built without it");
    }
    // The handle is opened before the hash is taken, so writes stay denied while it is read and
    // afterwards, and the checked file cannot change before it is copied.
    held_ = platform_.open_denying_writes(path_);
    bundle::Sha256 digest;
    held_->read_all([&](std::string_view chunk) { digest.update(chunk); });
    const bundle::Sha256Digest found = digest.finish();
    if (found != *recorded) {
        throw std::runtime_error(failure +
                                 "its contents are not the ones the bundle was built with "
                                 "(SHA-256 " +
                                 bundle::to_hex(found) + ", recorded " + bundle::to_hex(*recorded) +
                                 ")");
    }
}

void PayloadFile::copy_file(const std::string& to) {
    // A held file is copied through the very handle that was hashed; only an unbundled run copies
    // by path.
    if (held_) {
        held_->copy_file(to);
    } else {
        platform_.copy_file(path_, to);
    }
}

void PayloadFile::copy_to_new_file(const std::string& to) {
    if (held_) {
        held_->copy_to_new_file(to);
    } else {
        platform_.copy_to_new_file(path_, to);
    }
}

}  // namespace installer
