// The recording fake platform; see fake_platform.h.
#include "fake_platform.h"

#include <algorithm>
#include <sstream>

#include "platform/errors.h"
#include "platform/os_platform.h"
#include "platform/path_text.h"

namespace test_support {
namespace {

// Always returns at least one line: "" gives {""}, and "a\nb\n" gives {"a", "b", ""}, because text
// after the last newline, even empty, is a line.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string::size_type start = 0;
    while (true) {
        const auto end = text.find('\n', start);
        lines.push_back(
            text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) {
            return lines;
        }
        start = end + 1;
    }
}

std::string unshowable_reason(const std::string& title) {
    return "cannot show the notice '" + title + "': No desktop to show it on.";
}

// Default stream formatting, up to six significant digits: 3 gives "3" and 0.5 gives "0.5", so
// events read "sleep 3".
std::string format_seconds(double seconds) {
    std::ostringstream out;
    out << seconds;
    return out.str();
}

}  // namespace

FakePlatform::FakePlatform()
    : program_files(root("ProgramFiles")),
      app_data(root("AppData")),
      home(root("home")),
      own_program(root("payload/installer")),
      working_directory(root("work")),
      os_(platform::make_os_platform()) {}

// An empty relative path gives the temporary folder itself.
std::string FakePlatform::root(const std::string& relative) const {
    return relative.empty() ? temp_.path().string() : temp_ / relative;
}

// Faults are kept in injection order. The default count of 1,000,000 makes a fault fire on every
// matching call a test makes.
void FakePlatform::inject_fault(FakeOperation operation, std::string path_part, std::string message,
                                FaultKind kind, int times) {
    faults_.push_back(Fault{operation, std::move(path_part), std::move(message), kind, times});
}

void FakePlatform::record(const std::string& event) {
    events.push_back(console_unflushed_ ? "UNFLUSHED " + event : event);
}

// acting_as_user_ is zero only when no act_as_signed_in_user scope is alive. Each path is recorded
// once, found by a linear search.
void FakePlatform::check_reach(const std::string& path) {
    const bool in_user_folder =
        platform::lies_within(path, app_data) || platform::lies_within(path, home);
    if (acting_as_user_ == 0 && in_user_folder &&
        std::find(reached_with_full_rights.begin(), reached_with_full_rights.end(), path) ==
            reached_with_full_rights.end()) {
        reached_with_full_rights.push_back(path);
    }
}

// Every faultable operation except append also notes its reach. Faults are tried in injection
// order, and a spent one (remaining 0) is skipped. The first fault whose substring appears in
// either path uses up one call and throws. For example, inject_fault(copy_file, "AppData", m,
// in_use, 2) makes the next two copies from or to an AppData path throw FileInUseError, and the
// third go through.
void FakePlatform::check_faults(FakeOperation operation, const std::string& path,
                                const std::string& other_path) {
    // An append goes through a file already opened, never through its name.
    if (operation != FakeOperation::append) {
        check_reach(path);
        if (!other_path.empty()) {
            check_reach(other_path);
        }
    }
    for (auto& fault : faults_) {
        const bool matches =
            fault.operation == operation && fault.remaining > 0 &&
            (path.find(fault.path_part) != std::string::npos ||
             (!other_path.empty() && other_path.find(fault.path_part) != std::string::npos));
        if (!matches) {
            continue;
        }
        --fault.remaining;
        switch (fault.kind) {
            case FaultKind::access_denied:
                throw platform::PermissionError(fault.message);
            case FaultKind::in_use:
                throw platform::FileInUseError(fault.message);
            // A plain failure leaves the switch and falls through to the generic OsError.
            case FaultKind::failure:
                break;
        }
        throw platform::OsError(fault.message);
    }
}

std::string FakePlatform::program_files_folder() {
    // One scripted error makes both folder lookups fail, while home_folder and the other path
    // queries never fail.
    if (folder_lookup_error) {
        throw platform::OsError(*folder_lookup_error);
    }
    return program_files;
}

std::string FakePlatform::roaming_app_data_folder() {
    if (folder_lookup_error) {
        throw platform::OsError(*folder_lookup_error);
    }
    return app_data;
}

std::string FakePlatform::home_folder() {
    return home;
}
std::string FakePlatform::executable_path() {
    return own_program;
}
std::string FakePlatform::current_directory() {
    return working_directory;
}

// Only non-empty text marks the console unflushed, so an empty write leaves later events
// unprefixed.
void FakePlatform::write_console(std::string_view text) {
    console += text;
    console_unflushed_ = console_unflushed_ || !text.empty();
}

// Only clears the flag: the console text stays for the test to read.
void FakePlatform::flush_console() {
    console_unflushed_ = false;
}

void FakePlatform::write_error_stream(std::string_view text) {
    record("error stream " + std::string(text));
    error_stream += text;
}

// An unshowable notice adds nothing to notices. The fallback gets a newline, the reason, a
// newline, the text and a final newline.
void FakePlatform::show_notice(const std::string& title, const std::string& text) {
    if (unshowable_notices.contains(title)) {
        record("notice not shown " + title);
        notice_fallback += "\n" + unshowable_reason(title) + "\n" + text + "\n";
        return;
    }
    record("notice " + title);
    notices.push_back(Notice{title, text, split_lines(text)});
}

// Throws instead of writing the fallback, so the secret text is kept nowhere. A showable notice
// goes through show_notice, which records it once.
void FakePlatform::show_secret_notice(const std::string& title, const std::string& text) {
    if (unshowable_notices.contains(title)) {
        record("notice not shown " + title);
        throw platform::OsError(unshowable_reason(title));
    }
    show_notice(title, text);
}

std::int64_t FakePlatform::epoch_seconds() {
    return now_epoch;
}
platform::LocalTime FakePlatform::local_time() {
    return now_local;
}

double FakePlatform::steady_seconds() {
    return now_steady;
}

// Record, store, advance the clock, then call back, so while_sleeping already sees the new time:
// with now_steady 1000, sleep(3) records "sleep 3" and leaves the clock at 1003.
void FakePlatform::sleep(double seconds) {
    record("sleep " + format_seconds(seconds));
    pauses.push_back(seconds);
    now_steady += seconds;
    if (while_sleeping) {
        while_sleeping();
    }
}

// Values are served first in, first out and clamped into the range: with random_values {50},
// random_uniform(1, 10) returns 10, and the next call returns the low end, 1.
std::uint64_t FakePlatform::random_uniform(std::uint64_t low, std::uint64_t high) {
    if (random_values.empty()) {
        return low;
    }
    const std::uint64_t value = random_values.front();
    random_values.erase(random_values.begin());
    return std::clamp(value, low, high);
}

// Read-only queries only note reach; no fault can be injected into them.
bool FakePlatform::exists(const std::string& path) {
    check_reach(path);
    return os_->exists(path);
}

std::uint64_t FakePlatform::file_size(const std::string& path) {
    check_reach(path);
    return os_->file_size(path);
}

std::string FakePlatform::read_file_start(const std::string& path, std::size_t count) {
    check_reach(path);
    return os_->read_file_start(path, count);
}

// Faults are checked before the real operation, so a faulted call leaves the disk untouched.
void FakePlatform::create_directories(const std::string& path) {
    check_faults(FakeOperation::create_directories, path);
    os_->create_directories(path);
}

std::string FakePlatform::final_path(const std::string& path) {
    check_reach(path);
    return os_->final_path(path);
}

void FakePlatform::copy_file(const std::string& from, const std::string& to) {
    check_faults(FakeOperation::copy_file, from, to);
    os_->copy_file(from, to);
}

void FakePlatform::copy_to_new_file(const std::string& from, const std::string& to) {
    check_faults(FakeOperation::copy_to_new_file, from, to);
    os_->copy_to_new_file(from, to);
}

void FakePlatform::move_file(const std::string& from, const std::string& to) {
    check_faults(FakeOperation::move_file, from, to);
    os_->move_file(from, to);
}

void FakePlatform::replace_file(const std::string& from, const std::string& to) {
    check_faults(FakeOperation::replace_file, from, to);
    os_->replace_file(from, to);
}

// A removal is refused for the held path itself, or for a folder with a held file inside it. The
// pause goes through sleep, so it is recorded and fed to while_sleeping before the throw.
void FakePlatform::check_not_held(const std::string& path) {
    if (!keeps_open_files) {
        return;
    }
    for (const std::string& held : held_files_) {
        if (held == path || platform::lies_within(held, path)) {
            sleep(REMOVAL_WAIT_SECONDS);
            throw platform::FileInUseError("cannot remove '" + path + "': '" + held + "' is open");
        }
    }
}

void FakePlatform::remove_file(const std::string& path) {
    check_faults(FakeOperation::remove_file, path);
    check_not_held(path);
    os_->remove_file(path);
}

void FakePlatform::remove_tree(const std::string& path) {
    check_faults(FakeOperation::remove_tree, path);
    check_not_held(path);
    os_->remove_tree(path);
}

// Passed straight through: no fault or reach check applies.
std::string FakePlatform::create_private_temp_folder() {
    return os_->create_private_temp_folder();
}

std::string FakePlatform::create_unpack_folder() {
    return os_->create_unpack_folder();
}

bool FakePlatform::remove_abandoned_unpack_folder(const std::string& path) {
    check_faults(FakeOperation::remove_abandoned_unpack_folder, path);
    return os_->remove_abandoned_unpack_folder(path);
}

// Answers the scripted field, not the real OS's temporary folder.
std::string FakePlatform::temp_folder() {
    return temp;
}

std::vector<platform::FolderEntry> FakePlatform::list_folder(const std::string& path) {
    check_faults(FakeOperation::list_folder, path);
    return os_->list_folder(path);
}

class FakePlatform::RecordedHeldFile final : public platform::HeldFile {
  public:
    // recorded: its opening, copies and closing are recorded as events.
    RecordedHeldFile(FakePlatform& fake, std::unique_ptr<platform::HeldFile> file, std::string path,
                     bool recorded)
        : fake_(fake), file_(std::move(file)), path_(std::move(path)), recorded_(recorded) {
        // Every handle registers its path, recorded or not, so files opened sharing writes also
        // block removals under keeps_open_files.
        record("open denying writes " + path_);
        fake_.held_files_.insert(path_);
    }
    RecordedHeldFile(const RecordedHeldFile&) = delete;
    RecordedHeldFile& operator=(const RecordedHeldFile&) = delete;
    ~RecordedHeldFile() override {
        record("close " + path_);
        // Erasing through find removes one entry of the multiset; two handles on one path keep it
        // held until both close.
        fake_.held_files_.erase(fake_.held_files_.find(path_));
    }

    // Reads are neither recorded nor faulted.
    void read_all(const std::function<void(std::string_view)>& consume) override {
        file_->read_all(consume);
    }

    void copy_file(const std::string& to) override {
        // The copy is recorded before its faults are checked, so a copy that fails still appears
        // in events.
        record("copy " + path_ + " to " + to);
        fake_.check_faults(FakeOperation::copy_file, path_, to);
        file_->copy_file(to);
    }

    void copy_to_new_file(const std::string& to) override {
        record("copy " + path_ + " to " + to);
        fake_.check_faults(FakeOperation::copy_to_new_file, path_, to);
        file_->copy_to_new_file(to);
    }

  private:
    void record(const std::string& event) {
        if (recorded_) {
            fake_.record(event);
        }
    }

    FakePlatform& fake_;
    std::unique_ptr<platform::HeldFile> file_;
    std::string path_;
    bool recorded_;
};

// The fault check comes before opening, so a faulted open neither records an event nor registers
// the file as held.
std::unique_ptr<platform::HeldFile> FakePlatform::open_denying_writes(const std::string& path) {
    check_faults(FakeOperation::open_denying_writes, path);
    return std::make_unique<RecordedHeldFile>(*this, os_->open_denying_writes(path), path, true);
}

// Checks only reach, never faults, and records nothing (recorded is false).
std::unique_ptr<platform::HeldFile> FakePlatform::open_sharing_writes(const std::string& path) {
    check_reach(path);
    return std::make_unique<RecordedHeldFile>(*this, os_->open_sharing_writes(path), path, false);
}

class FakePlatform::FaultyAppendOnlyFile final : public platform::AppendOnlyFile {
  public:
    FaultyAppendOnlyFile(FakePlatform& fake, std::unique_ptr<platform::AppendOnlyFile> file,
                         std::string path)
        : fake_(fake), file_(std::move(file)), path_(std::move(path)) {}

    void append(std::string_view text) override {
        // Matched against the path given at creation; check_faults skips the reach check for
        // appends.
        fake_.check_faults(FakeOperation::append, path_);
        file_->append(text);
    }

  private:
    FakePlatform& fake_;
    std::unique_ptr<platform::AppendOnlyFile> file_;
    std::string path_;
};

std::unique_ptr<platform::AppendOnlyFile> FakePlatform::create_append_only_file(
    const std::string& path) {
    check_faults(FakeOperation::create_append_only_file, path);
    return std::make_unique<FaultyAppendOnlyFile>(*this, os_->create_append_only_file(path), path);
}

// Only codes listed in in_use_codes count as in use; every other code gives nullopt.
std::optional<std::string> FakePlatform::in_use_reason(std::int64_t os_error_code) {
    if (in_use_codes.count(os_error_code) == 0) {
        return std::nullopt;
    }
    return "held by another program (code " + std::to_string(os_error_code) + ")";
}

std::string FakePlatform::os_description() {
    return os;
}

std::string FakePlatform::user_name() {
    return user;
}

// Scopes nest: each one adds one to the depth while it lives, and reach is recorded only at depth
// zero.
class FakePlatform::CountedUserRights final : public platform::UserRights {
  public:
    explicit CountedUserRights(int& depth) : depth_(depth) { ++depth_; }
    ~CountedUserRights() override { --depth_; }

  private:
    int& depth_;
};

std::unique_ptr<platform::UserRights> FakePlatform::act_as_signed_in_user() {
    return std::make_unique<CountedUserRights>(acting_as_user_);
}

platform::ProcessId FakePlatform::current_process_id() {
    return own_pid;
}

std::vector<platform::ProcessInfo> FakePlatform::list_processes() {
    // Counted even when the listing then fails.
    ++listings;
    if (listing_error) {
        throw platform::OsError(*listing_error);
    }
    return processes;
}

class FakePlatform::FakeProcess final : public platform::RunningProcess {
  public:
    FakeProcess(FakePlatform& fake, platform::ProcessId pid) : fake_(fake), pid_(pid) {}

    // Terminating never removes the process from the table; only a successful wait does.
    void terminate() override {
        fake_.record("terminate " + std::to_string(pid_));
        if (const auto error = fake_.terminate_errors.find(pid_);
            error != fake_.terminate_errors.end()) {
            throw platform::OsError(error->second);
        }
    }

    // A survivor throws and stays in the process table. Any other pid is erased, so later listings
    // no longer show it.
    void wait(double timeout_seconds) override {
        fake_.record("wait " + std::to_string(pid_) + " " + format_seconds(timeout_seconds));
        if (fake_.survivors.contains(pid_)) {
            throw platform::OsError("process " + std::to_string(pid_) + " is still running after " +
                                    format_seconds(timeout_seconds) + " seconds");
        }
        std::erase_if(fake_.processes,
                      [this](const platform::ProcessInfo& process) { return process.pid == pid_; });
    }

  private:
    FakePlatform& fake_;
    platform::ProcessId pid_;
};

// Opening never fails, for any pid, listed or not.
std::unique_ptr<platform::RunningProcess> FakePlatform::open_process(platform::ProcessId pid) {
    return std::make_unique<FakeProcess>(*this, pid);
}

int FakePlatform::run_program(const std::string& program,
                              const std::vector<std::string>& arguments) {
    // The launch is recorded before start_error is thrown, so failed starts appear too.
    record("run " + program);
    launches.push_back(Launch{program, arguments});
    if (start_error) {
        throw platform::OsError(*start_error);
    }
    return exit_code;
}

std::unique_ptr<platform::InstallerGuard> FakePlatform::try_acquire_installer_guard(
    std::string_view name) {
    // Order of answers: the event is recorded, then the scripted error, then null when the guard
    // is held elsewhere, else a guard. The guard keeps a reference to this fake and records its
    // release when destroyed.
    record("installer guard " + std::string(name));
    if (installer_guard_error) {
        throw platform::OsError(*installer_guard_error);
    }
    if (installer_guard_held_elsewhere) {
        return nullptr;
    }
    struct FakeInstallerGuard final : platform::InstallerGuard {
        explicit FakeInstallerGuard(FakePlatform& platform) : platform_(platform) {}
        ~FakeInstallerGuard() override { platform_.record("installer guard released"); }
        FakePlatform& platform_;
    };
    return std::make_unique<FakeInstallerGuard>(*this);
}

}  // namespace test_support
