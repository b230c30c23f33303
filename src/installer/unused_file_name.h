// Names for the files the database stage sets down beside others (backups, quarantined and
// brought-over databases): a local-time stamp, and the first name under a stem that no file holds
// yet.
#pragma once

#include <cstdio>
#include <string>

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

// <folder>/<stem><extension>, or, when that exists, <stem>-1, <stem>-2, ...: stamped names carry
// whole seconds only, and an existing file must never be replaced.
inline std::string unused_file_name(platform::Platform& platform, const std::string& folder,
                                    const std::string& stem, const std::string& extension) {
    std::string path = platform::join_path(folder, stem + extension);
    for (int suffix = 1; platform.exists(path); ++suffix) {
        path = platform::join_path(folder, stem + "-" + std::to_string(suffix) + extension);
    }
    return path;
}

}  // namespace installer
