// Reading alembic.ini with inih; see config.h.
#include "migrations/config.h"

#include <ini.h>

#include <fstream>
#include <sstream>

#include "migrations/errors.h"
#include "platform/native_path.h"

namespace migrations {
namespace {

constexpr const char* MAIN_SECTION = "alembic";
constexpr const char* SCRIPT_LOCATION = "script_location";

MigrationError config_error(const std::string& file_name, const std::string& reason) {
    return MigrationError("cannot read migration configuration '" + file_name + "': " + reason);
}

std::string read_text(const std::string& file_name) {
    std::ifstream in(platform::native_path(file_name), std::ios::binary);
    if (!in) {
        std::error_code ignored;
        throw config_error(file_name,
                           std::filesystem::exists(platform::native_path(file_name), ignored)
                               ? "the file cannot be opened"
                               : "the file does not exist");
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        throw config_error(file_name, "the file cannot be read");
    }
    return text.str();
}

// Alembic's configparser offers the ini file's own folder as %(here)s.
std::string expand_here(std::string value, const std::string& here) {
    static const std::string HERE = "%(here)s";
    for (auto at = value.find(HERE); at != std::string::npos; at = value.find(HERE, at)) {
        value.replace(at, HERE.size(), here);
        at += here.size();
    }
    return value;
}

int collect_main_option(void* user, const char* section, const char* name, const char* value) {
    if (std::string_view(section) == MAIN_SECTION) {
        (*static_cast<std::map<std::string, std::string>*>(user))[name] = value;
    }
    return 1;
}

}  // namespace

Config::Config(std::string file_name) : file_name_(std::move(file_name)) {
    const std::string text = read_text(file_name_);
    const int bad_line = ini_parse_string(text.c_str(), collect_main_option, &main_options_);
    if (bad_line > 0) {
        throw config_error(file_name_, "line " + std::to_string(bad_line) + " is malformed");
    }
    if (bad_line < 0) {
        throw config_error(file_name_, "the parser ran out of memory");
    }
    const std::string here = platform::utf8_text(
        std::filesystem::absolute(platform::native_path(file_name_)).parent_path());
    for (auto& [name, value] : main_options_) {
        value = expand_here(value, here);
    }
}

std::optional<std::string> Config::get_main_option(const std::string& name) const {
    const auto found = main_options_.find(name);
    if (found == main_options_.end()) {
        return std::nullopt;
    }
    return found->second;
}

void Config::set_main_option(const std::string& name, std::string value) {
    main_options_[name] = std::move(value);
}

std::string Config::script_location() const {
    const auto location = get_main_option(SCRIPT_LOCATION);
    if (!location) {
        throw config_error(file_name_, "no script_location is set");
    }
    if (location->empty()) {
        throw config_error(file_name_, "script_location is empty");
    }
    return *location;
}

}  // namespace migrations
