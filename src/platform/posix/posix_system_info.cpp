// What the POSIX stand-in tells about the machine: uname for the OS, the password database for
// the user.
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/errors.h"
#include "platform/posix/posix_errors.h"
#include "platform/posix/posix_platform.h"

namespace platform {

std::string PosixPlatform::os_description() {
    utsname name{};
    if (::uname(&name) != 0) {
        posix::throw_os_error("cannot read the OS version", errno);
    }
    return std::string(name.sysname) + " " + name.release + " " + name.version + " " + name.machine;
}

std::string PosixPlatform::user_name() {
    // The account the process runs as; $USER only when the password database does not know it
    // (a container's made-up user id, say), since anyone can set $USER.
    if (const passwd* entry = ::getpwuid(::geteuid());
        entry != nullptr && entry->pw_name != nullptr && *entry->pw_name != '\0') {
        return entry->pw_name;
    }
    if (const char* user = std::getenv("USER"); user != nullptr && *user != '\0') {
        return user;
    }
    throw OsError(
        "cannot find the user's name: neither the password database nor USER names "
        "user id " +
        std::to_string(::geteuid()));
}

}  // namespace platform
