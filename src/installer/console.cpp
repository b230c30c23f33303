// Console conventions; see console.h.
#include "installer/console.h"

#include <string>

namespace installer {

void Console::write(std::string_view text) {
    platform_.write_console(text);
    platform_.flush_console();
}

void Console::line(std::string_view text) {
    write(std::string(text) + "\n");
}

void Console::announce(std::string_view text) {
    write(std::string(text) + " ");
}

}  // namespace installer
