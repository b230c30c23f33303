// The revision scripts of <script_location>/versions as a checked revision graph: one linear
// history from a first revision (Revises: None) to a single head.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "migrations/config.h"
#include "migrations/script.h"

namespace migrations {

class ScriptDirectory {
  public:
    // Reads every *.sql script of <script_location>/versions (a UTF-8 path). Throws MigrationError
    // naming the folder or the file when the folder is missing, a script is unreadable, or the
    // graph has a duplicate revision, a missing parent, a cycle, no head or several heads.
    explicit ScriptDirectory(const std::string& script_location);
    // The scripts the configuration carries (ConfigAttributes::scripts), or else those of its
    // script location.
    static ScriptDirectory from_config(const Config& config);

    const std::filesystem::path& versions_folder() const { return versions_folder_; }

    // The revision no other revision follows.
    const std::string& get_current_head() const { return head_; }

    // Whether `revision` is one of the folder's revisions, the head or any before it.
    bool has_revision(const std::string& revision) const { return scripts_.contains(revision); }

    // The scripts that take a database at `current` (none: never migrated) to `target`
    // ("head" or a revision), oldest first; empty when it is there already. Throws
    // MigrationError when either revision is unknown or `target` does not follow `current`.
    std::vector<const Script*> upgrade_path(const std::optional<std::string>& current,
                                            const std::string& target) const;

  private:
    void check_parents() const;
    void check_cycles() const;
    void find_head();

    std::filesystem::path versions_folder_;
    std::map<std::string, Script> scripts_;
    std::string head_;
};

}  // namespace migrations
