// The installer's console conventions: whole lines, and announcements (" ..." plus one space,
// no line end) that the step completes later on the same line. Every write is flushed so the
// operator sees a step while it works.
#pragma once

#include <string_view>

#include "platform/platform.h"

namespace installer {

class Console {
  public:
    explicit Console(platform::Platform& platform) : platform_(platform) {}

    // Writes text and ends the line.
    void line(std::string_view text);
    // Writes text, then one space, and leaves the line open.
    void announce(std::string_view text);
    // Writes text as it is.
    void write(std::string_view text);

  private:
    platform::Platform& platform_;
};

}  // namespace installer
