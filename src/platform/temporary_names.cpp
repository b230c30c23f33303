// Names of temporary files and folders; see temporary_names.h.
#include "platform/temporary_names.h"

#include <algorithm>

#include "platform/uniform_random.h"

namespace platform {
namespace {

// The letters mkstemp and mkdtemp draw from (glibc).
constexpr std::string_view TAG_LETTERS =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
// is_unpack_folder_name requires this exact prefix followed by a tag, so only names made by
// unpack_folder_name are taken for abandoned unpack folders.
constexpr std::string_view UNPACK_FOLDER_PREFIX = "installer-unpack-";

// Exactly six characters, each one of TAG_LETTERS; an empty text, a longer one, or one with '.' or
// '-' is no tag.
bool is_tag(std::string_view text) {
    return text.size() == RANDOM_TAG_LENGTH && std::all_of(text.begin(), text.end(), [](char c) {
               return TAG_LETTERS.find(c) != std::string_view::npos;
           });
}

}  // namespace

std::string random_tag(const std::function<std::uint64_t()>& next_word) {
    std::string tag;
    while (tag.size() < RANDOM_TAG_LENGTH) {
        // The range 0 to size()-1 is inclusive, so each of the 62 letters and digits is equally
        // likely.
        tag += TAG_LETTERS[uniform_in_range(0, TAG_LETTERS.size() - 1, next_word)];
    }
    return tag;
}

std::string staging_copy_name(std::string_view target_name, std::string_view tag) {
    std::string name(".");
    name.append(target_name).append(".").append(tag);
    return name;
}

std::optional<std::string_view> staged_target_name(std::string_view name) {
    // The shortest staging name has a one-letter target: ".a.XXXXXX".
    if (name.size() < RANDOM_TAG_LENGTH + 3 || name.front() != '.') {
        return std::nullopt;
    }
    const std::string_view tag = name.substr(name.size() - RANDOM_TAG_LENGTH);
    if (!is_tag(tag) || name[name.size() - RANDOM_TAG_LENGTH - 1] != '.') {
        return std::nullopt;
    }
    // For ".setup.exe.a1B2c3" (17 characters) the tag starts at 11 with '.' at 10, and substr(1,
    // 17 - 6 - 2) gives "setup.exe".
    return name.substr(1, name.size() - RANDOM_TAG_LENGTH - 2);
}

std::string unpack_folder_name(std::string_view tag) {
    return std::string(UNPACK_FOLDER_PREFIX) + std::string(tag);
}

bool is_unpack_folder_name(std::string_view name) {
    // Whatever follows the prefix must be a tag in full, so the bare prefix or a seven-letter
    // suffix is refused.
    return name.starts_with(UNPACK_FOLDER_PREFIX) &&
           is_tag(name.substr(UNPACK_FOLDER_PREFIX.size()));
}

}  // namespace platform
