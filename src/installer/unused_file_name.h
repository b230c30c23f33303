// Names for the files the installer sets down beside others (backups, quarantined and
// brought-over databases, the staged API executable): a local-time stamp, and the first name
// under a stem that the operation placing the file finds free.
#pragma once

#include <cstdio>
#include <string>

#include "platform/errors.h"
#include "platform/paths.h"
#include "platform/platform.h"

namespace installer {

// "%Y%m%d-%H%M%S", e.g. "20261217-093015".
inline std::string timestamp_text(const platform::LocalTime& time) {
    char text[80];
    std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d", time.year, time.month, time.day,
                  time.hour, time.minute, time.second);
    return text;
}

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
