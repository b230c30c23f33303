// Building and checking the revision graph; see script_directory.h.
#include "migrations/script_directory.h"

#include <algorithm>
#include <set>

#include "migrations/errors.h"
#include "platform/native_path.h"
#include "platform/plain_text.h"

namespace migrations {
namespace {

MigrationError folder_error(const std::filesystem::path& folder, const std::string& reason) {
    return MigrationError("migration scripts folder '" + platform::utf8_text(folder) +
                          "': " + reason);
}

MigrationError script_error(const Script& script, const std::string& reason) {
    return MigrationError("migration script '" + platform::utf8_text(script.path) + "': " + reason);
}

std::vector<std::filesystem::path> list_scripts(const std::filesystem::path& folder) {
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        throw folder_error(folder, "the folder does not exist");
    }
    std::vector<std::filesystem::path> paths;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (it->path().extension() == ".sql" && it->is_regular_file()) {
            paths.push_back(it->path());
        }
    }
    if (error) {
        throw folder_error(folder, "cannot list it: " + error.message());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

MigrationError unknown_revision(const std::filesystem::path& folder, const std::string& what,
                                const std::string& revision) {
    return folder_error(folder, what + " '" + revision + "' is not a revision of this folder");
}

}  // namespace

ScriptDirectory::ScriptDirectory(const std::string& script_location)
    : versions_folder_(platform::native_path(script_location) / "versions") {
    for (const auto& path : list_scripts(versions_folder_)) {
        auto script = read_script(path);
        const auto [known, added] = scripts_.try_emplace(script.revision, script);
        if (!added) {
            throw script_error(script, "Revision ID '" + script.revision +
                                           "' is already defined by '" +
                                           platform::utf8_text(known->second.path) + "'");
        }
    }
    check_parents();
    check_cycles();
    find_head();
}

ScriptDirectory ScriptDirectory::from_config(const Config& config) {
    if (config.attributes.scripts) {
        return *config.attributes.scripts;
    }
    return ScriptDirectory(config.script_location());
}

void ScriptDirectory::check_parents() const {
    for (const auto& [revision, script] : scripts_) {
        if (script.down_revision && !scripts_.contains(*script.down_revision)) {
            throw script_error(script, "it revises '" + *script.down_revision +
                                           "', which no script in the folder defines");
        }
    }
}

void ScriptDirectory::check_cycles() const {
    for (const auto& [start, start_script] : scripts_) {
        std::set<std::string> seen;
        for (const Script* script = &start_script; script->down_revision;
             script = &scripts_.at(*script->down_revision)) {
            if (!seen.insert(script->revision).second) {
                throw script_error(*script,
                                   "its revisions form a cycle through '" + script->revision + "'");
            }
        }
    }
}

void ScriptDirectory::find_head() {
    std::set<std::string> followed;
    for (const auto& [revision, script] : scripts_) {
        if (script.down_revision) {
            followed.insert(*script.down_revision);
        }
    }
    std::vector<const Script*> heads;
    for (const auto& [revision, script] : scripts_) {
        if (!followed.contains(revision)) {
            heads.push_back(&script);
        }
    }
    if (heads.empty()) {
        throw folder_error(versions_folder_, "no head revision (the folder holds no scripts)");
    }
    if (heads.size() > 1) {
        std::vector<std::string> names;
        for (const auto* head : heads) {
            names.push_back(platform::utf8_text(head->path.filename()));
        }
        throw folder_error(versions_folder_, "several head revisions: " + platform::joined(names));
    }
    head_ = heads.front()->revision;
}

std::vector<const Script*> ScriptDirectory::upgrade_path(const std::optional<std::string>& current,
                                                         const std::string& target) const {
    if (current && !scripts_.contains(*current)) {
        throw unknown_revision(versions_folder_, "the database's revision", *current);
    }
    const std::string& destination = target == "head" ? head_ : target;
    const auto found = scripts_.find(destination);
    if (found == scripts_.end()) {
        throw unknown_revision(versions_folder_, "the upgrade target", target);
    }
    std::vector<const Script*> path;
    for (const Script* script = &found->second; script->revision != current;) {
        path.push_back(script);
        if (!script->down_revision) {
            if (current) {
                throw folder_error(versions_folder_, "revision '" + destination +
                                                         "' does not follow the database's "
                                                         "revision '" +
                                                         *current + "'; cannot upgrade to it");
            }
            break;
        }
        script = &scripts_.at(*script->down_revision);
    }
    std::reverse(path.begin(), path.end());
    return path;
}

}  // namespace migrations
