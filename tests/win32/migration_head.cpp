// Writes the head revision of a migration script folder, as the migration tool finds it, to a
// file: the checks under Wine compare an installed database with it, so that they never work
// the head out again by a rule of their own.
// Usage: migration_head <script folder (holds versions/)> <output file>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include "migrations/script_directory.h"
#include "platform/win32/win32_text.h"

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: migration_head <script folder> <output file>\n");
        return 2;
    }
    const std::filesystem::path output(argv[2]);
    try {
        const migrations::ScriptDirectory scripts(
            platform::win32::to_utf8(argv[1], "the script folder"));
        std::ofstream file(output, std::ios::binary | std::ios::trunc);
        file << scripts.get_current_head() << '\n';
        file.close();
        if (!file) {
            std::fprintf(stderr, "migration_head: cannot write '%s'\n",
                         platform::win32::to_utf8_lossy(output.native()).c_str());
            return 1;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "migration_head: %s\n", error.what());
        return 1;
    }
    return 0;
}
