// Parsing a revision script; see script.h.
#include "migrations/script.h"

#include <fstream>
#include <vector>

#include "migrations/errors.h"
#include "platform/native_path.h"

namespace migrations {
namespace {

// alembic_version.version_num is VARCHAR(32).
constexpr std::size_t MAX_REVISION_LENGTH = 32;

MigrationError script_error(const std::filesystem::path& path, const std::string& reason) {
    return MigrationError("migration script '" + platform::utf8_text(path) + "': " + reason);
}

std::vector<std::string> read_lines(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw script_error(path, "the file cannot be opened");
    }
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        // A Windows checkout may carry CRLF; table definitions must be stored the same either way.
        if (line.ends_with('\r')) {
            line.pop_back();
        }
        lines.push_back(std::move(line));
    }
    if (in.bad()) {
        throw script_error(path, "the file cannot be read");
    }
    return lines;
}

std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

bool is_comment(std::string_view line) {
    return trim(line).starts_with("--");
}

std::string_view comment_text(std::string_view line) {
    return trim(trim(line).substr(2));
}

bool is_valid_revision(std::string_view revision) {
    return !revision.empty() && revision.size() <= MAX_REVISION_LENGTH &&
           revision.find_first_of(" \t,") == std::string_view::npos;
}

std::string join_lines(const std::vector<std::string>& lines, std::size_t begin, std::size_t end) {
    std::string text;
    for (auto i = begin; i < end; ++i) {
        text += lines[i];
        text += '\n';
    }
    return text;
}

// Fills the header fields from the comment lines before the "-- upgrade" line.
void read_header(Script& script, const std::vector<std::string>& lines, std::size_t end) {
    std::optional<std::string> revision;
    std::optional<std::string> revises;
    for (std::size_t i = 0; i < end; ++i) {
        if (trim(lines[i]).empty()) {
            continue;
        }
        if (!is_comment(lines[i])) {
            throw script_error(script.path, "line " + std::to_string(i + 1) +
                                                " holds SQL before the '-- upgrade' line");
        }
        const auto text = comment_text(lines[i]);
        const auto field = [&](std::string_view key) -> std::optional<std::string> {
            if (!text.starts_with(key)) {
                return std::nullopt;
            }
            return std::string(trim(text.substr(key.size())));
        };
        if (auto value = field("Revision ID:")) {
            revision = std::move(value);
        } else if (auto value = field("Revises:")) {
            revises = std::move(value);
        } else if (auto value = field("Create Date:")) {
            script.create_date = std::move(*value);
        } else if (script.message.empty() && !text.empty()) {
            script.message = text;
        }
    }
    if (!revision || !revises) {
        throw script_error(script.path,
                           "no revision header (comment lines 'Revision ID:' and 'Revises:')");
    }
    if (!is_valid_revision(*revision)) {
        throw script_error(script.path, "'" + *revision +
                                            "' is not a usable Revision ID (1 to 32 characters, "
                                            "no spaces or commas)");
    }
    if (*revises != "None") {
        if (!is_valid_revision(*revises)) {
            throw script_error(script.path,
                               "'Revises: " + *revises + "' must name one revision or None");
        }
        script.down_revision = *revises;
    }
    script.revision = *revision;
}

}  // namespace

Script read_script(const std::filesystem::path& path) {
    Script script;
    script.path = path;
    const auto lines = read_lines(path);

    std::optional<std::size_t> upgrade_line;
    std::optional<std::size_t> downgrade_line;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto line = trim(lines[i]);
        auto* marker = line == "-- upgrade"     ? &upgrade_line
                       : line == "-- downgrade" ? &downgrade_line
                                                : nullptr;
        if (marker == nullptr) {
            continue;
        }
        if (*marker) {
            throw script_error(
                path, "line " + std::to_string(i + 1) + " repeats '" + std::string(line) + "'");
        }
        *marker = i;
    }
    read_header(script, lines, upgrade_line.value_or(lines.size()));
    if (!upgrade_line) {
        throw script_error(path, "no '-- upgrade' line");
    }
    if (downgrade_line && *downgrade_line < *upgrade_line) {
        throw script_error(path, "the '-- downgrade' section comes before '-- upgrade'");
    }

    const auto upgrade_end = downgrade_line.value_or(lines.size());
    script.upgrade_sql = join_lines(lines, *upgrade_line + 1, upgrade_end);
    script.upgrade_first_line = static_cast<int>(*upgrade_line) + 2;
    if (downgrade_line) {
        script.downgrade_sql = join_lines(lines, *downgrade_line + 1, lines.size());
    }

    const auto stem = platform::utf8_text(path.stem());
    if (stem != script.revision && !stem.starts_with(script.revision + "_")) {
        throw script_error(
            path, "the file name does not begin with its Revision ID '" + script.revision + "'");
    }
    return script;
}

}  // namespace migrations
