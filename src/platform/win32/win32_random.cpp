// BCryptGenRandom wrapper; see win32_random.h.
#include "platform/win32/win32_random.h"

#include <windows.h>
// bcrypt.h needs the types of windows.h first.
#include <bcrypt.h>

#include <algorithm>
#include <limits>

#include <cstdio>

#include "platform/errors.h"

namespace platform::win32 {

void fill_random(void* buffer, std::size_t size) {
    auto* bytes = static_cast<unsigned char*>(buffer);
    while (size > 0) {
        const ULONG chunk =
            static_cast<ULONG>(std::min<std::size_t>(size, std::numeric_limits<ULONG>::max()));
        const NTSTATUS status =
            ::BCryptGenRandom(nullptr, bytes, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
        if (status < 0) {
            char code[16];
            std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(status));
            throw OsError(
                std::string(
                    "cannot draw random bytes: the system's generator failed with status ") +
                code);
        }
        bytes += chunk;
        size -= chunk;
    }
}

}  // namespace platform::win32
