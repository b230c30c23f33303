// BCryptGenRandom wrapper; see win32_random.h.
#include "platform/win32/win32_random.h"

#include <windows.h>
// bcrypt.h needs the types of windows.h first.
#include <bcrypt.h>

#include <algorithm>
#include <cstdio>
#include <limits>

#include "platform/errors.h"
#include "platform/win32/win32_procedure.h"

namespace platform::win32 {
namespace {

using GenRandomFunction = NTSTATUS(WINAPI*)(BCRYPT_ALG_HANDLE, PUCHAR, ULONG, ULONG);

// bcrypt.dll is not among the libraries Windows always takes from System32 (the KnownDLLs).
// Imported at start, it would be looked for in the program's folder first, where anyone can put
// one beside a downloaded installer; so it is loaded here, from System32 only, on first use,
// and stays loaded for the rest of the run.
GenRandomFunction system_generator() {
    static const GenRandomFunction generator = [] {
        return find_procedure<GenRandomFunction>(
            ::LoadLibraryExW(L"bcrypt.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32),
            "BCryptGenRandom", "cannot load the system's random generator 'bcrypt.dll'");
    }();
    return generator;
}

}  // namespace

void fill_random(void* buffer, std::size_t size) {
    const GenRandomFunction generate = system_generator();
    auto* bytes = static_cast<unsigned char*>(buffer);
    while (size > 0) {
        const ULONG chunk =
            static_cast<ULONG>(std::min<std::size_t>(size, std::numeric_limits<ULONG>::max()));
        const NTSTATUS status = generate(nullptr, bytes, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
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

std::uint64_t random_word() {
    std::uint64_t word = 0;
    fill_random(&word, sizeof word);
    return word;
}

}  // namespace platform::win32
