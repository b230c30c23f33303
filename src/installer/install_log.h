// The install log: one file per run that support can read after the console window has closed.
// It holds a header about the run and the machine, every console line as printed, a copy of
// every notice, and what the console does not show: OS error codes, database facts, how long
// each stage took, the outcome. Records made before the file can be opened are held in memory
// and written first. The log never costs the installation: a file that cannot be opened or
// written is reported in one console line and left alone.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace installer {

// What look_up returns, or "unknown (<reason>)" when it throws: for facts the log records that
// the OS or a database may fail to tell, which must never stop the run.
std::string value_or_reason(const std::function<std::string()>& look_up);

// The header's fields, each a name and its value, in the order they are written.
using LogHeaderFields = std::vector<std::pair<std::string, std::string>>;

class InstallLog {
  public:
    // Offsets in the log count from here.
    explicit InstallLog(platform::Platform& platform);

    // "name: value" lines, then an empty line; written once, before any record.
    void write_header(const LogHeaderFields& fields);

    // Console text exactly as written, in whatever pieces: each console line becomes one log
    // line, prefixed with its offset. A line another record interrupts is continued on a new
    // log line that repeats it from its start, so every console line stands whole in the log.
    void console(std::string_view text);
    void notice(const std::string& title, const std::vector<std::string>& lines);
    // The context of a caught error and the codes it carries (the OS's, SQLite's), looked for
    // through nested errors too; the error's text is in the console line that reported it.
    void error(std::string_view context, const std::exception& error);
    // A fact of the given kind, e.g. note("database", "Backup: ..."): one log line per line of
    // text, each prefixed with its offset and "[kind]".
    void note(std::string_view kind, std::string_view text);

    // From now on every occurrence of secret is written as "********".
    void keep_secret(std::string secret);

    // Opens install-<local time>.log (with a suffix when taken) in <data_folder>/logs and writes
    // what is held. In the temporary folder instead when the data folder does not exist, or when
    // the log cannot be written in its "logs" (a file of that name, no right to write there):
    // then one console line, which the log holds too, says where it went and why. Only the first
    // call of open or open_in_temp_folder does anything.
    void open(const std::string& data_folder);
    // The same, straight in the temporary folder: for a run that stopped before it knew its data
    // folder.
    void open_in_temp_folder();
    // The file's path once it was created.
    const std::optional<std::string>& path() const { return path_; }
    // True while the file is open and has taken every record so far: it holds the run up to now.
    bool intact() const { return file_ != nullptr; }

    // Runs stage() and notes how long it took, also when it ends with an error.
    template <class Stage>
    void timed(std::string_view name, Stage&& stage) {
        const double start = platform_.steady_seconds();
        try {
            stage();
        } catch (...) {
            note_duration(name, start, " (ended with an error)");
            throw;
        }
        note_duration(name, start, "");
    }

  private:
    // Runs create() with the user's rights, the first time only; a failure costs the log.
    void open_with(const std::function<void()>& create);
    // Creates the log file in folder (made when missing) and writes what is held to it.
    void create_file_in(const std::string& folder);
    std::string offset_prefix();
    void end_open_log_line();
    void note_duration(std::string_view name, double start, std::string_view how);
    // Secrets hidden, then to the file, held, or dropped once the log failed.
    void emit(std::string text);
    void fail(const std::exception& error);

    platform::Platform& platform_;
    double start_;
    platform::LocalTime start_time_;
    std::vector<std::string> secrets_;
    std::string held_;
    std::unique_ptr<platform::AppendOnlyFile> file_;
    std::optional<std::string> path_;
    bool opening_tried_ = false;
    bool failed_ = false;
    // The console line being written, from its start; whether the console has it open; and
    // whether the log's last line is that console line, still open.
    std::string console_line_;
    bool console_line_open_ = false;
    bool log_line_open_ = false;
};

}  // namespace installer
