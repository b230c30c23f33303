// A sandbox for end-to-end runs of the built programs: its own Program Files, roaming
// application data and home folders, handed to the program through the environment, with
// stdin closed so that notices never wait for an operator.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "temp_folder.h"

namespace test_support {

struct RunResult {
    int exit_status = -1;
    std::string out;
    std::string err;
};

class Sandbox {
  public:
    Sandbox();

    std::string path(const std::string& relative = "") const;
    std::string program_files() const { return path("ProgramFiles"); }
    std::string app_data() const { return path("AppData"); }
    std::string home() const { return path("home"); }
    // Where the installer finds, in this sandbox, the older installation's folder, the data
    // folder, and the quarantine folder of unencrypted databases.
    std::string old_installation_folder() const { return app_data() + "/Kelmora"; }
    std::string data_folder() const { return app_data() + "/Kelmtemp"; }
    std::string quarantine_folder() const;

    // The sandbox's environment, plus extra variables, as NAME=value entries.
    std::vector<std::string> environment(
        const std::map<std::string, std::string>& extra_environment = {}) const;

    // Runs program with the sandbox's environment (plus extra variables) in working_directory.
    RunResult run(const std::string& program, const std::string& working_directory,
                  const std::vector<std::string>& arguments = {},
                  const std::map<std::string, std::string>& extra_environment = {}) const;

  private:
    TempFolder folder_;
};

}  // namespace test_support
