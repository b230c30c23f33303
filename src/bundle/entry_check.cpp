// The unpack rule; see entry_check.h.
#include "bundle/entry_check.h"

#include <algorithm>
#include <string_view>

namespace bundle {
namespace {

// Kinds of name fault; name_problem returns leaves_folder as soon as it meets a ".." component, so
// that fault wins over any not_plain found earlier in the same name.
enum class NameProblem { none, absolute, leaves_folder, not_plain };

// A plain relative name is one or more '/'-separated components, none empty, "." or "..",
// with at most a trailing '/' (folders). Backslashes and colons are refused because Windows
// reads them as separators and drive or stream markers.
NameProblem name_problem(std::string_view name) {
    if (name.empty()) {
        return NameProblem::not_plain;
    }
    // Checked on the untouched name, so "/" alone or "\x" counts as absolute, and a colon in
    // second place, as in "C:x", is read as a drive letter.
    if (name.front() == '/' || name.front() == '\\' || (name.size() >= 2 && name[1] == ':')) {
        return NameProblem::absolute;
    }
    // One trailing '/' is dropped before splitting, so "docs/" has the single component "docs",
    // while "docs//" still leaves an empty last component and is not plain.
    if (name.back() == '/') {
        name.remove_suffix(1);
    }
    NameProblem problem = NameProblem::none;
    std::size_t start = 0;
    // The <= runs the body once more for the last component; when end reaches name.size(), start
    // becomes size + 1 and the loop stops. For "a//b" the components are "a", "" and "b", and the
    // empty one makes the name not plain.
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find('/', start), name.size());
        const std::string_view component = name.substr(start, end - start);
        if (component == "..") {
            return NameProblem::leaves_folder;
        }
        if (component.empty() || component == "." ||
            component.find_first_of("\\:") != std::string_view::npos) {
            problem = NameProblem::not_plain;
        }
        start = end + 1;
    }
    return problem;
}

}  // namespace

std::optional<std::string> unsafe_entry_reason(archive_entry* entry) {
    const char* raw_name = archive_entry_pathname(entry);
    // A null pathname becomes an empty name, which name_problem reports as not plain if the link
    // and type checks let it get that far.
    const std::string name = raw_name != nullptr ? raw_name : "";
    const std::string subject = "entry '" + name + "'";
    // Links are checked before the name, so a link with a bad name is still reported as a link.
    if (archive_entry_hardlink(entry) != nullptr) {
        return subject + " is a hard link";
    }
    if (archive_entry_symlink(entry) != nullptr || archive_entry_filetype(entry) == AE_IFLNK) {
        return subject + " is a symbolic link";
    }
    const auto type = archive_entry_filetype(entry);
    if (type != AE_IFREG && type != AE_IFDIR) {
        return subject + " is not a regular file or folder";
    }
    switch (name_problem(name)) {
        case NameProblem::absolute:
            return subject + " has an absolute path";
        case NameProblem::leaves_folder:
            return subject + " would land outside the unpack folder";
        case NameProblem::not_plain:
            return subject + " is not a plain relative path";
        case NameProblem::none:
            break;
    }
    return std::nullopt;
}

}  // namespace bundle
