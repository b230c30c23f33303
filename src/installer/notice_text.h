// The text of a notice made of lines, as every notice of the installer is written.
#pragma once

#include <string>
#include <vector>

namespace installer {

// Lines are only joined: the box text never ends with a line break of its own.
std::string notice_text(const std::vector<std::string>& lines);

}  // namespace installer
