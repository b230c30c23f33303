// Local times as text; see time_text.h.
#include "installer/time_text.h"

#include <cstdio>

namespace installer {

std::string timestamp_text(const platform::LocalTime& time) {
    char text[80];
    std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d", time.year, time.month, time.day,
                  time.hour, time.minute, time.second);
    return text;
}

std::string local_time_text(const platform::LocalTime& time) {
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", time.year, time.month,
                  time.day, time.hour, time.minute, time.second);
    return text;
}

}  // namespace installer
