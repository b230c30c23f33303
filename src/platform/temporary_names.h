// The names the platform gives the temporary files and folders it makes: a copy staged beside its
// target until it is whole, and the folder a bundle is unpacked into. Both platforms use the same
// forms, so that a later run recognises by name alone what a killed run left behind.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The random part of a name: six letters or digits, the form mkstemp and mkdtemp give the
// "XXXXXX" at the end of their templates.
inline constexpr std::size_t RANDOM_TAG_LENGTH = 6;

// A tag of RANDOM_TAG_LENGTH letters or digits, each equally likely, drawn from next_word (uniform
// 64-bit words).
std::string random_tag(const std::function<std::uint64_t()>& next_word);

// ".<target_name>.<tag>": the hidden name under which copy_to_new_file writes a copy beside its
// target before renaming it into place.
std::string staging_copy_name(std::string_view target_name, std::string_view tag);

// The target name a staging copy's name stands for; nothing when `name` is not of that form.
std::optional<std::string_view> staged_target_name(std::string_view name);

// "installer-unpack-<tag>": a folder made by create_unpack_folder.
std::string unpack_folder_name(std::string_view tag);

bool is_unpack_folder_name(std::string_view name);

}  // namespace platform
