// Console conventions; see console.h.
#include "installer/console.h"

#include <string>

namespace installer {

void Console::write(std::string_view text) {
    // The log first: a run killed the moment a line shows has that line in its log.
    log_.console(text);
    show(text);
}

void Console::show(std::string_view text) {
    platform_.write_console(text);
    platform_.flush_console();
}

void Console::line(std::string_view text) {
    write(std::string(text) + "\n");
}

void Console::line_if_logged(std::string_view text) {
    const std::string whole = std::string(text) + "\n";
    log_.console(whole);
    if (log_.intact()) {
        show(whole);
    }
}

void Console::announce(std::string_view text) {
    write(std::string(text) + " ");
}

void Console::error(std::string_view context, const std::exception& error) {
    line(std::string(context) + ": " + error.what());
    log_.error(context, error);
}

}  // namespace installer
