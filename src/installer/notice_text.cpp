// Notice lines joined into the box text; see notice_text.h.
#include "installer/notice_text.h"

namespace installer {

std::string notice_text(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            text += '\n';
        }
        text += lines[i];
    }
    return text;
}

}  // namespace installer
