// The platform that unit tests hand to the stages: it records the console transcript, notices,
// pauses and launched programs, serves a scripted process table, and passes file operations to
// the real OS inside a temporary folder, with faults that a test can inject.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "temp_folder.h"

namespace test_support {

struct Notice {
    std::string title;
    std::string text;
    std::vector<std::string> lines;  // text split at "\n"
};

// How an injected fault fails: an OsError, a PermissionError (access refused), or a
// FileInUseError (another program holds the file).
enum class FaultKind { failure, access_denied, in_use };

// The operations of the fake that an injected fault can make fail; an enum rather than names, so
// that a fault aimed at an operation that does not exist fails to compile instead of never firing.
enum class FakeOperation {
    create_directories,
    copy_file,
    copy_to_new_file,
    move_file,
    replace_file,
    remove_file,
    remove_tree,
    remove_abandoned_unpack_folder,
    list_folder,
    open_denying_writes,
    create_append_only_file,
    append,  // to a file that create_append_only_file opened
};

struct Launch {
    std::string program;
    std::vector<std::string> arguments;
};

class FakePlatform : public platform::Platform {
    // Declared first: every folder below is made from it.
    TempFolder temp_;

  public:
    // Folders live under a fresh temporary folder: ProgramFiles, AppData, home, payload
    // (holding the installer's own program path) and work (the working directory).
    FakePlatform();

    std::string root(const std::string& relative = "") const;

    // --- what the test scripts ---
    std::string program_files;
    std::string app_data;
    std::string home;
    std::string own_program;
    std::string working_directory;
    std::optional<std::string> folder_lookup_error;

    std::int64_t now_epoch = 1797500000;
    platform::LocalTime now_local{2026, 12, 17, 9, 30, 15};
    // Moves on only by the pauses the stages take, so durations in a log are exact.
    double now_steady = 1000;
    std::vector<std::uint64_t> random_values;  // served in order; then the range's low end

    platform::ProcessId own_pid = 4242;
    std::vector<platform::ProcessInfo> processes;
    std::optional<std::string> listing_error;
    std::map<platform::ProcessId, std::string> terminate_errors;
    std::set<platform::ProcessId> survivors;  // still running after the wait

    int exit_code = 0;
    std::optional<std::string> start_error;

    // OS error codes that in_use_reason takes for a file held by another program.
    std::set<std::int64_t> in_use_codes;
    // Called at every pause, after it is recorded: what another program does meanwhile.
    std::function<void()> while_sleeping;

    std::string temp = root("tmp");
    std::string os = "FakeOS 1.0 (build 4711)";
    std::string user = "operator";

    // Removals as on Windows: a file held open through this platform (open_denying_writes,
    // open_sharing_writes), or a folder holding one, cannot be removed; the removal pauses for
    // REMOVAL_WAIT_SECONDS, then throws FileInUseError.
    bool keeps_open_files = false;
    static constexpr double REMOVAL_WAIT_SECONDS = 3;

    // Another installer holds the guard: try_acquire_installer_guard returns null.
    bool installer_guard_held_elsewhere = false;
    // The guard cannot be made: try_acquire_installer_guard throws OsError with this text.
    std::optional<std::string> installer_guard_error;

    // Titles of the notices that cannot be shown, as where there is no desktop: show_notice
    // writes such a notice to notice_fallback, as the real platforms write it to the console's
    // error stream; show_secret_notice throws OsError and keeps nothing of it.
    std::set<std::string> unshowable_notices;

    // The next `times` calls of `operation` on a path containing `path_part` throw `message` as
    // the error `kind` says.
    // Copies through a held file count as copy_file and copy_to_new_file.
    void inject_fault(FakeOperation operation, std::string path_part, std::string message,
                      FaultKind kind = FaultKind::failure, int times = 1'000'000);

    // --- what the test reads back ---
    std::string console;
    // What was written to the console's error stream.
    std::string error_stream;
    std::vector<Notice> notices;
    // What show_notice wrote for the notices that could not be shown.
    std::string notice_fallback;
    std::vector<double> pauses;
    std::vector<Launch> launches;
    int listings = 0;
    // Pauses, notices ("notice <title>", "notice not shown <title>"), launches, process and guard
    // requests, and files opened denying writes
    // ("open denying writes <path>", "copy <path> to <target>" through it, "close <path>"), in
    // order; an entry is prefixed with
    // "UNFLUSHED " when console text written before it had not been flushed.
    std::vector<std::string> events;
    // Every path in the user's folders (AppData, home) that a file operation reached while the
    // stages did not act as the signed-in user, each once, in order.
    std::vector<std::string> reached_with_full_rights;

    // --- platform::Platform ---
    std::string program_files_folder() override;
    std::string roaming_app_data_folder() override;
    std::string home_folder() override;
    std::string executable_path() override;
    std::string current_directory() override;
    void write_console(std::string_view text) override;
    void flush_console() override;
    // Appends to error_stream and records "error stream <text>".
    void write_error_stream(std::string_view text) override;
    void show_notice(const std::string& title, const std::string& text) override;
    void show_secret_notice(const std::string& title, const std::string& text) override;
    std::int64_t epoch_seconds() override;
    platform::LocalTime local_time() override;
    double steady_seconds() override;
    void sleep(double seconds) override;
    std::uint64_t random_uniform(std::uint64_t low, std::uint64_t high) override;
    bool exists(const std::string& path) override;
    std::uint64_t file_size(const std::string& path) override;
    std::string read_file_start(const std::string& path, std::size_t count) override;
    void create_directories(const std::string& path) override;
    std::string final_path(const std::string& path) override;
    void copy_file(const std::string& from, const std::string& to) override;
    void copy_to_new_file(const std::string& from, const std::string& to) override;
    void move_file(const std::string& from, const std::string& to) override;
    void replace_file(const std::string& from, const std::string& to) override;
    void remove_file(const std::string& path) override;
    void remove_tree(const std::string& path) override;
    bool deletes_open_files() const override { return !keeps_open_files; }
    std::string create_private_temp_folder() override;
    std::string create_unpack_folder() override;
    bool remove_abandoned_unpack_folder(const std::string& path) override;
    std::string temp_folder() override;
    std::vector<platform::FolderEntry> list_folder(const std::string& path) override;
    // The real file, whose copies fail as injected faults say.
    std::unique_ptr<platform::HeldFile> open_denying_writes(const std::string& path) override;
    // The same, with no events recorded: only the deny-write opens of payload files are part of
    // what the tests read back.
    std::unique_ptr<platform::HeldFile> open_sharing_writes(const std::string& path) override;
    // The real file, whose appends fail as injected faults say.
    std::unique_ptr<platform::AppendOnlyFile> create_append_only_file(
        const std::string& path) override;
    std::optional<std::string> in_use_reason(std::int64_t os_error_code) override;
    std::string os_description() override;
    std::string user_name() override;
    // Counts the scopes; see reached_with_full_rights.
    std::unique_ptr<platform::UserRights> act_as_signed_in_user() override;
    platform::ProcessId current_process_id() override;
    std::vector<platform::ProcessInfo> list_processes() override;
    // The opened process records "terminate <pid>" and "wait <pid> <seconds>" events and
    // answers from terminate_errors and survivors.
    std::unique_ptr<platform::RunningProcess> open_process(platform::ProcessId pid) override;
    int run_program(const std::string& program, const std::vector<std::string>& arguments) override;
    // Records "installer guard <name>" and answers from installer_guard_error and
    // installer_guard_held_elsewhere; the guard records "installer guard released" when it goes.
    std::unique_ptr<platform::InstallerGuard> try_acquire_installer_guard(
        std::string_view name) override;

  private:
    class FakeProcess;
    class FaultyAppendOnlyFile;
    class RecordedHeldFile;
    class CountedUserRights;

    struct Fault {
        FakeOperation operation;
        std::string path_part;
        std::string message;
        FaultKind kind;
        int remaining;
    };

    void record(const std::string& event);
    // Notes a path in the user's folders reached without acting as the user.
    void check_reach(const std::string& path);
    void check_faults(FakeOperation operation, const std::string& path,
                      const std::string& other_path = "");
    // With keeps_open_files, refuses the removal of a held file or of a folder holding one,
    // after the pause in which Windows waits for it to be let go.
    void check_not_held(const std::string& path);

    std::unique_ptr<platform::Platform> os_;
    std::vector<Fault> faults_;
    bool console_unflushed_ = false;
    int acting_as_user_ = 0;
    // The paths of the files held open through this platform, once per handle.
    std::multiset<std::string> held_files_;
};

}  // namespace test_support
