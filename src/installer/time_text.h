// How the installer writes a local time: compact in the names of the files it sets down, readable
// in the install log.
#pragma once

#include <string>

#include "platform/platform.h"

namespace installer {

// "%Y%m%d-%H%M%S", e.g. "20261217-093015": sorts by time and is valid in a file name.
std::string timestamp_text(const platform::LocalTime& time);

// "%Y-%m-%d %H:%M:%S", e.g. "2026-12-17 09:30:15".
std::string local_time_text(const platform::LocalTime& time);

}  // namespace installer
