// The installer's console conventions: whole lines, announcements (" ..." plus one space, no
// line end) that the step completes later on the same line, and caught errors as
// "{context}: {error}". Every write is flushed so the operator sees a step while it works, and
// copied to the install log.
#pragma once

#include <exception>
#include <string_view>

#include "installer/install_log.h"
#include "platform/platform.h"

namespace installer {

class Console {
  public:
    Console(platform::Platform& platform, InstallLog& log) : platform_(platform), log_(log) {}

    // Writes text and ends the line.
    void line(std::string_view text);
    // A line about the install log itself: shown only when the log took it, and everything
    // before it.
    void line_if_logged(std::string_view text);
    // Writes text, then one space, and leaves the line open.
    void announce(std::string_view text);
    // Writes text as it is.
    void write(std::string_view text);
    // The line "{context}: {error}"; the log also gets the codes the error carries.
    void error(std::string_view context, const std::exception& error);

  private:
    // On the console only, flushed.
    void show(std::string_view text);

    platform::Platform& platform_;
    InstallLog& log_;
};

}  // namespace installer
