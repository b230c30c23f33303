// The migration configuration, after Alembic's Config: options of the [alembic] section of an
// ini file, overridable in memory, plus the database the caller attaches for the run.
#pragma once

#include <SQLiteCpp/Database.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace migrations {

class ScriptDirectory;

// What the caller hands to the migration run besides the options.
struct ConfigAttributes {
    // The open database to migrate; the configuration never opens one of its own, whatever
    // address the ini file names.
    SQLite::Database* engine = nullptr;
    // The migration scripts, read by the caller beforehand (say, while it still has the rights
    // to read them); when absent, they are read from the script location.
    std::shared_ptr<const ScriptDirectory> scripts;
};

class Config {
  public:
    // Reads the ini file, named by its UTF-8 path. Throws MigrationError naming the file when it
    // cannot be read or has a malformed line. The [alembic] section and its script_location option
    // may be absent, as Alembic allows: the installer sets the script location itself.
    explicit Config(std::string file_name);

    const std::string& config_file_name() const { return file_name_; }

    // An option of the [alembic] section; "%(here)s" stands for the ini file's folder.
    std::optional<std::string> get_main_option(const std::string& name) const;
    void set_main_option(const std::string& name, std::string value);

    // The folder holding "versions/"; relative paths are taken from the working folder.
    // Throws MigrationError naming the file when neither the file nor set_main_option gave one.
    std::string script_location() const;

    ConfigAttributes attributes;

  private:
    std::string file_name_;
    std::map<std::string, std::string> main_options_;
};

}  // namespace migrations
