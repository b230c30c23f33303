// Names for the files the installer sets down beside others (backups, quarantined and
// brought-over databases, the staged API executable, logs): the first name under a stem that
// the operation placing the file finds free.
#pragma once

#include <string>

#include "platform/errors.h"
#include "platform/path_text.h"
#include "platform/platform.h"

namespace installer {

// Calls place(<folder>/<stem><extension>), and while it throws FileExistsError, place with
// <stem>-1, <stem>-2, ... Returns the name the file was placed under. The placing operation
// itself refuses an existing name, so no file is ever replaced, and two runs racing for a name
// cannot both take it: stamped names carry whole seconds only.
template <class Place>
std::string place_under_unused_name(const std::string& folder, const std::string& stem,
                                    const std::string& extension, Place&& place) {
    constexpr int MOST_SUFFIXES = 1000;
    for (int suffix = 0;; ++suffix) {
        const std::string candidate = platform::join_path(
            folder,
            suffix == 0 ? stem + extension : stem + "-" + std::to_string(suffix) + extension);
        try {
            place(candidate);
            return candidate;
        } catch (const platform::FileExistsError&) {
            if (suffix == MOST_SUFFIXES) {
                throw;
            }
        }
    }
}

}  // namespace installer
