// Build tool: bundle_writer <installer program> <output> <payload file or folder>...
// Writes the self-extracting bundle; each payload item is stored under its own file name.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "bundle/bundle_writer.h"

int main(int argc, char** argv) {
    if (argc < 4) {
        std::cerr
            << "usage: bundle_writer <installer program> <output> <payload file or folder>...\n";
        return 2;
    }
    try {
        bundle::write_bundle(argv[1], std::vector<std::string>(argv + 3, argv + argc), argv[2]);
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "bundle_writer: " << error.what() << "\n";
        return 1;
    }
}
