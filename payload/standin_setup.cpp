// A stand-in for the product's packaged setup program, for development builds and tests. Like
// the real one it takes "/S" and a last argument "/D=<folder>", installs into that folder (here:
// a marker file listing its arguments) and creates a desktop shortcut (here: a text file), then
// exits 0. A file "standin-setup-exit-code" beside the program makes it fail, before doing
// anything, with the non-zero exit status written in that file.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/native_path.h"
#include "platform/os_platform.h"
#include "platform/path_text.h"
#include "platform/program_arguments.h"
#include "sql_data/variants.h"

namespace {

constexpr std::string_view EXIT_STATUS_FILE = "standin-setup-exit-code";
constexpr std::string_view MARKER_FILE = "installed-by-standin-setup.txt";
constexpr std::string_view FOLDER_PREFIX = "/D=";

std::string read_text_file(const std::string& path) {
    std::ifstream in(platform::native_path(path), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        throw std::runtime_error("cannot read '" + path + "'");
    }
    return text;
}

void write_text_file(const std::string& path, const std::string& text) {
    std::ofstream out(platform::native_path(path), std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        throw std::runtime_error("cannot write '" + path + "'");
    }
}

// The exit status that the test file asks for, or nothing when there is no such file.
std::optional<int> requested_failure_status(const std::string& path) {
    if (!std::filesystem::exists(platform::native_path(path))) {
        return std::nullopt;
    }
    std::string text = read_text_file(path);
    const auto not_space = [](unsigned char c) { return !std::isspace(c); };
    text.erase(text.begin(), std::find_if(text.begin(), text.end(), not_space));
    text.erase(std::find_if(text.rbegin(), text.rend(), not_space).base(), text.end());
    int status = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), status);
    if (error != std::errc() || end != text.data() + text.size() || status == 0) {
        throw std::runtime_error("'" + path + "' must hold a non-zero exit status, not '" + text +
                                 "'");
    }
    return status;
}

// The install folder from "/S ... /D=<folder>", the "/D=" argument last.
std::string install_folder(const std::vector<std::string>& arguments) {
    const bool silent = arguments.size() >= 2 && std::find(arguments.begin(), arguments.end() - 1,
                                                           "/S") != arguments.end() - 1;
    if (!silent || !arguments.back().starts_with(FOLDER_PREFIX) ||
        arguments.back().size() == FOLDER_PREFIX.size()) {
        throw std::invalid_argument("usage: /S /D=<install folder> (the /D= argument last)");
    }
    return arguments.back().substr(FOLDER_PREFIX.size());
}

std::string marker_text(const std::vector<std::string>& arguments) {
    std::string text = "Installed by the stand-in setup program with these arguments:\n";
    for (const std::string& argument : arguments) {
        text += argument + "\n";
    }
    return text;
}

int run(const std::vector<std::string>& arguments) {
    const auto platform = platform::make_os_platform();
    const std::string own_folder = platform::parent_path(platform->executable_path());
    const std::string status_file = platform::join_path(own_folder, EXIT_STATUS_FILE);
    if (const auto status = requested_failure_status(status_file)) {
        std::cerr << "stand-in setup: failing with exit status " << *status << " as '"
                  << status_file << "' asks\n";
        return *status;
    }
    const std::string folder = install_folder(arguments);
    platform->create_directories(folder);
    write_text_file(platform::join_path(folder, MARKER_FILE), marker_text(arguments));

    const std::string desktop = platform::join_path(platform->home_folder(), "Desktop");
    platform->create_directories(desktop);
    const std::string shortcut_name = std::string(sql_data::APP_NAME_SIMPLE) + ".lnk";
    write_text_file(platform::join_path(desktop, shortcut_name),
                    "Stand-in desktop shortcut to " + folder + "\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(platform::program_arguments(argc, argv));
    } catch (const std::exception& error) {
        std::cerr << "stand-in setup: " << error.what() << "\n";
        return 1;
    }
}
