// Whole-or-nothing copies; see whole_file_copy.h.
#include "installer/whole_file_copy.h"

#include <exception>

#include "installer/unused_file_name.h"
#include "platform/paths.h"

namespace installer {

void copy_into_new_file(platform::Platform& platform, const std::string& from,
                        const std::string& to) {
    const std::string partial =
        unused_file_name(platform, platform::parent_path(to), platform::file_name(to), ".partial");
    try {
        platform.copy_file(from, partial);
        platform.move_file(partial, to);
    } catch (...) {
        try {
            if (platform.exists(partial)) {
                platform.remove_file(partial);
            }
        } catch (const std::exception&) {
            // The copy's own error is the one to report; a leftover ".partial" is never taken
            // for a database.
        }
        throw;
    }
}

}  // namespace installer
