// errno -> platform exception; see posix_errors.h.
#include "platform/posix/posix_errors.h"

#include <cerrno>
#include <cstring>

#include "platform/errors.h"

namespace platform::posix {

void throw_os_error(const std::string& context, int error_number) {
    if (is_in_use(error_number)) {
        throw FileInUseError(in_use_message(context, std::strerror(error_number)), error_number);
    }
    const std::string message = context + ": " + std::strerror(error_number);
    switch (error_number) {
        case EACCES:
        case EPERM:
            throw PermissionError(message, error_number);
        case EEXIST:
            throw FileExistsError(message, error_number);
        default:
            throw OsError(message, error_number);
    }
}

}  // namespace platform::posix
