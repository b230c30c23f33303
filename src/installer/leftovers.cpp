// What a killed run left behind, removed by the next run once it holds the installer guard (so no
// other run is at work on these files): the folder it unpacked its bundle into, and the hidden
// copies of the operator's databases it had not finished. Only what the installer itself names
// so is taken, never through a link; each removal is shown on the console and thus in the log.
#include <algorithm>
#include <exception>
#include <regex>
#include <string>
#include <vector>

#include "installer/application_installer.h"
#include "platform/path_text.h"
#include "platform/temporary_names.h"

namespace installer {
namespace {

// The names the database stage copies to in the data folder: the database brought over from an
// older installation, the backups "database-<epoch>.bak", and an older database kept beside the
// live one; the last two with a "-<n>" suffix where the first choice was taken.
const std::regex& data_folder_copy_targets() {
    static const std::regex targets(
        R"(database\.db|database-\d+(-\d+)?\.bak|database-legacy-\d{8}-\d{6}(-\d+)?\.db)");
    return targets;
}

// The names it copies or moves to in the quarantine folder: unencrypted databases.
const std::regex& quarantine_copy_targets() {
    static const std::regex targets(R"(database-unencrypted-\d{8}-\d{6}(-\d+)?\.db)");
    return targets;
}

// A regular file under the hidden name copy_to_new_file stages a copy to one of `targets` under.
bool is_unfinished_copy(const platform::FolderEntry& entry, const std::regex& targets) {
    if (entry.kind != platform::EntryKind::file) {
        return false;
    }
    const auto target = platform::staged_target_name(entry.name);
    return target && std::regex_match(target->begin(), target->end(), targets);
}

}  // namespace

void ApplicationInstaller::_remove_abandoned_unpack_folders() {
    remove_leftovers(
        [&] { return platform_.temp_folder(); },
        [](const platform::FolderEntry& entry) {
            return entry.kind == platform::EntryKind::folder &&
                   platform::is_unpack_folder_name(entry.name);
        },
        [&](const std::string& path) { return platform_.remove_abandoned_unpack_folder(path); }, "",
        "the unpack folder of an interrupted run");
}

void ApplicationInstaller::_remove_unfinished_copies() {
    // A staging copy is never the only copy of anything: the source of a copy stays where it is
    // until the copy has been renamed to its final name, and a move deletes its source only
    // after that rename. Removing one loses nothing; it only takes away a stray, unencrypted
    // copy of the operator's data.
    const auto remove_file = [&](const std::string& path) {
        platform_.remove_file(path);
        return true;
    };
    const std::string what = "an unfinished copy left by an interrupted run";
    remove_leftovers([&] { return temp_files_folder; },
                     [](const platform::FolderEntry& entry) {
                         return is_unfinished_copy(entry, data_folder_copy_targets());
                     },
                     remove_file, "   ", what);
    remove_leftovers([&] { return quarantine_folder(); },
                     [](const platform::FolderEntry& entry) {
                         return is_unfinished_copy(entry, quarantine_copy_targets());
                     },
                     remove_file, "   ", what);
}

void ApplicationInstaller::remove_leftovers(
    const std::function<std::string()>& folder,
    const std::function<bool(const platform::FolderEntry&)>& is_leftover,
    const std::function<bool(const std::string&)>& remove, std::string_view indent,
    std::string_view what) {
    std::vector<platform::FolderEntry> entries;
    std::string path_of_folder;
    try {
        path_of_folder = folder();
        if (!platform_.exists(path_of_folder)) {
            return;
        }
        entries = platform_.list_folder(path_of_folder);
    } catch (const std::exception& error) {
        console_.error(std::string(indent) + "Could not look for what interrupted runs left",
                       error);
        return;
    }
    // In the order of their names, so that the console and the log read the same on every run.
    std::sort(entries.begin(), entries.end(),
              [](const platform::FolderEntry& one, const platform::FolderEntry& other) {
                  return one.name < other.name;
              });
    for (const auto& entry : entries) {
        if (!is_leftover(entry)) {
            continue;
        }
        const std::string path = platform::join_path(path_of_folder, entry.name);
        try {
            if (remove(path)) {
                console_.line(std::string(indent) + "Removed " + std::string(what) + ": " + path);
            }
        } catch (const std::exception& error) {
            console_.error(std::string(indent) + "Could not remove " + std::string(what), error);
        }
    }
}

}  // namespace installer
