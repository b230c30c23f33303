// A program started by a test and still running: its output read as it comes, so that the test
// can act when a given line appears (kill the program, signal another one), and its exit status
// and whole output collected at the end.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "sandbox.h"

namespace test_support {

class RunningProgram {
  public:
    // closed: stdin reads nothing, as the installer's does when nobody sits at the machine.
    // piped: stdin stays open, without input, until close_stdin().
    enum class Stdin { closed, piped };

    // Starts program in working_directory with exactly the given NAME=value environment.
    RunningProgram(const std::string& program, const std::string& working_directory,
                   const std::vector<std::string>& arguments,
                   const std::vector<std::string>& environment, Stdin stdin_mode = Stdin::closed);
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;
    // A program the test did not wait for is killed, so that no test leaves one behind.
    ~RunningProgram();

    // Reads stdout until a whole line equal to `line` has arrived: true; false when the program
    // closed its stdout, or after `patience`, which is only a safety net against a hang.
    bool wait_for_line(const std::string& line,
                       std::chrono::seconds patience = std::chrono::seconds(120));

    // The program reads the end of its input: the one signal a test gives a helper program.
    void close_stdin();

    // SIGKILL, as when the machine loses power for this program only.
    void kill();

    // Waits for the end and returns the exit status (128 + signal when killed) with everything
    // written to stdout and stderr. Output that a child of the program still writes after its
    // end is not waited for.
    RunResult finish();

    // What has arrived on stdout and stderr so far.
    const std::string& out() const { return out_; }
    const std::string& err() const { return err_; }

  private:
    // Reads whatever output is ready, waiting up to timeout for some; false when there is
    // nothing more to read from either stream.
    bool read_output(std::chrono::milliseconds timeout);
    bool exited();

    pid_t pid_ = -1;
    int stdin_ = -1;
    int stdout_ = -1;
    int stderr_ = -1;
    int status_ = -1;
    std::string out_;
    std::string err_;
};

}  // namespace test_support
