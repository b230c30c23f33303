// Notice lines joined into the box text; see notice_text.h.
#include "installer/notice_text.h"

#include "platform/plain_text.h"

namespace installer {

std::string notice_text(const std::vector<std::string>& lines) {
    return platform::joined(lines, "\n");
}

}  // namespace installer
