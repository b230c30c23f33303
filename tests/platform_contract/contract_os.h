// What the platform contract tests need from the OS they run on, apart from the platform under
// test: the OS's own wording of an error, a child program to start, and whole-file helpers that
// take UTF-8 paths on every OS. One implementation per OS, as for the platform itself.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace contract {

// The OS's own reason and error number for a file, or a folder, that does not exist.
std::string missing_file_reason();
std::int64_t missing_file_code();
std::string missing_folder_reason();
// The OS's own reason when no process has the id asked for.
std::string no_such_process_reason();

// The process id of this test program, as the OS itself tells it.
platform::ProcessId own_process_id();

struct ProgramCall {
    std::string program;
    std::vector<std::string> arguments;
};

// A program that ends at once with `status`.
ProgramCall exiting_with(int status);

// A program that writes each of `arguments`, as it received them, to `out`, one a line, and what
// `out` must then hold (on Windows, the raw command line first: the quoting is part of it).
struct EchoCall {
    ProgramCall call;
    std::string expected_output;
};
EchoCall echoing(const std::string& out, const std::vector<std::string>& arguments);

// A child process that sleeps far longer than any test, listed by the OS under name(). Ended
// and waited for, if it still runs, when the object goes.
class SleepingChild {
  public:
    // `folder` may hold a copy of the program made for the child.
    explicit SleepingChild(const std::string& folder);
    SleepingChild(const SleepingChild&) = delete;
    SleepingChild& operator=(const SleepingChild&) = delete;
    ~SleepingChild();

    platform::ProcessId pid() const;
    const std::string& name() const;
    // Whether the child has ended; asks the OS without waiting.
    bool has_ended();
    // Kills the child and waits for it, which frees its id.
    void end();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// Whole-file helpers on UTF-8 paths, independent of the platform under test.
void write_file(const std::string& path, const std::string& contents);
std::string read_file(const std::string& path);
bool is_folder(const std::string& path);
// The names in a folder, sorted.
std::vector<std::string> names_in(const std::string& folder);
void create_hard_link(const std::string& existing, const std::string& link);
// Takes away every write permission (Windows: the read-only attribute).
void make_read_only(const std::string& path);

}  // namespace contract
