// The unbundled installer with its payload, copied out of the build folder, so that a test may
// rename the program or remove and alter payload files without touching the build.
#pragma once

#include <string>
#include <vector>

namespace test_support {

// The payload tool files, in the order the installer copies them.
const std::vector<std::string>& payload_tool_files();

// Copies the built installer, under program_name, with the five tool files and the variant's
// setup program into folder (created); returns the copied program's path.
std::string copy_unbundled_installer(const std::string& folder,
                                     const std::string& program_name = "installer");

}  // namespace test_support
