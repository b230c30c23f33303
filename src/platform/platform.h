// The one interface through which the installer reaches the operating system: folder lookups,
// console, notices, clock and pauses, random numbers, files, processes and child programs.
// One implementation per OS (posix/, win32/); tests hand the stages a fake.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/installer_guard.h"

namespace platform {

using ProcessId = std::uint32_t;

// One entry of the process listing. The name is the executable's file name; the OS may not
// tell it for every process.
struct ProcessInfo {
    ProcessId pid = 0;
    std::optional<std::string> name;
};

// A process held open by the platform. Terminating and waiting go through this one handle, so
// that they reach the process that was opened even if its id is handed to another process
// after it ended.
class RunningProcess {
  public:
    virtual ~RunningProcess() = default;
    // Asks the process to end (Windows: ends it). Throws OsError "cannot terminate process
    // <pid>: <reason>".
    virtual void terminate() = 0;
    // Returns once the process has ended; throws OsError when it is still running after
    // timeout_seconds.
    virtual void wait(double timeout_seconds) = 0;
};

// A file that is only ever appended to. Each append reaches the OS before it returns (nothing
// is held back in a buffer of ours), so a process killed at any moment leaves every text
// appended before.
class AppendOnlyFile {
  public:
    virtual ~AppendOnlyFile() = default;
    // Throws OsError "cannot write '<path>': <reason>".
    virtual void append(std::string_view text) = 0;
};

// A file held open for reading until the object is destroyed. Reads and copies go through the
// handle, never through the name, so that what is checked or copied through it is the file that
// was opened, whatever its name is pointed at meanwhile. Whether others may write to it while it
// is held is chosen when it is opened (Platform::open_denying_writes, open_sharing_writes).
class HeldFile {
  public:
    virtual ~HeldFile() = default;
    // The whole file from its first byte, handed to `consume` in chunks, in order. Throws OsError
    // "cannot read '<path>': <reason>".
    virtual void read_all(const std::function<void(std::string_view)>& consume) = 0;
    // Platform::copy_file and Platform::copy_to_new_file with this file as the source.
    virtual void copy_file(const std::string& to) = 0;
    virtual void copy_to_new_file(const std::string& to) = 0;
};

// What a folder entry is in itself: a link is a link, whatever it leads to.
enum class EntryKind { file, folder, link, other };

struct FolderEntry {
    std::string name;
    EntryKind kind = EntryKind::other;
};

// The signed-in user's own rights, taken on by the elevated installer for as long as the object
// lives; its rights are back when it is destroyed. See Platform::act_as_signed_in_user.
class UserRights {
  public:
    UserRights(const UserRights&) = delete;
    UserRights& operator=(const UserRights&) = delete;
    virtual ~UserRights() = default;

  protected:
    UserRights() = default;
};

// A local calendar date and time, to the second.
struct LocalTime {
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

class Platform {
  public:
    virtual ~Platform() = default;

    // Folder lookups. Each throws OsError when the OS cannot tell the folder, rather than
    // letting a bare name be resolved against the working directory. Never ends in a separator.
    virtual std::string program_files_folder() = 0;
    virtual std::string roaming_app_data_folder() = 0;
    virtual std::string home_folder() = 0;

    // The running program's own file and the process's working directory, both absolute.
    virtual std::string executable_path() = 0;
    virtual std::string current_directory() = 0;

    // Console: UTF-8 text exactly as given (no line end added), and an explicit flush.
    virtual void write_console(std::string_view text) = 0;
    virtual void flush_console() = 0;
    // The console's error stream: text exactly as given, after everything written to the console
    // before it, and flushed. For what must reach the operator when no run is under way.
    virtual void write_error_stream(std::string_view text) = 0;

    // A modal notice with a single OK button; returns once the operator dismissed it. One that
    // cannot be shown (no desktop, as in a service session) is written to the console's error
    // stream instead, so that the operator still learns what it says.
    virtual void show_notice(const std::string& title, const std::string& text) = 0;
    // The same for a notice that holds a secret, which must reach the operator's screen and
    // nothing that keeps text (a console a deployment tool records, say): one that cannot be
    // shown throws OsError "cannot show the notice '<title>': <reason>", its text written
    // nowhere.
    virtual void show_secret_notice(const std::string& title, const std::string& text) = 0;

    // Clock and pauses. steady_seconds counts from an arbitrary start and never goes back,
    // whatever happens to the wall clock: it measures durations.
    virtual std::int64_t epoch_seconds() = 0;
    virtual LocalTime local_time() = 0;
    virtual double steady_seconds() = 0;
    virtual void sleep(double seconds) = 0;

    // A uniformly drawn integer in [low, high] from a cryptographic source.
    virtual std::uint64_t random_uniform(std::uint64_t low, std::uint64_t high) = 0;

    // Files. Paths are UTF-8 in the platform's native form. Every failure throws OsError (or
    // PermissionError when the OS refuses access or the file is in use).
    // Whether anything has this name, a link whatever it leads to included. False only when the
    // OS says nothing does; when it cannot tell (a folder on the way may not be entered), throws
    // "cannot tell whether '<path>' exists: <reason>", so that what the caller may not see is
    // never taken for missing.
    virtual bool exists(const std::string& path) = 0;
    // The size in bytes of an existing file.
    virtual std::uint64_t file_size(const std::string& path) = 0;
    // The first `count` bytes of an existing file (fewer when it is shorter), read without
    // keeping others from reading, writing or deleting it.
    virtual std::string read_file_start(const std::string& path, std::size_t count) = 0;
    virtual void create_directories(const std::string& path) = 0;
    // Where an existing file or folder really is: its path with every symbolic link, junction
    // and "." or ".." resolved (POSIX: realpath; Windows: the final path of a handle opened on
    // it). Two names of one place give the same text, so that whether one place lies within
    // another can be told from the text (see lies_within in paths.h).
    virtual std::string final_path(const std::string& path) = 0;
    // Copies contents only (no timestamps or attributes), in fixed-size chunks; creates the
    // target or overwrites it in place. A target that is the source itself (the same name, a
    // hard link or a symbolic link to it) already holds the contents and is left untouched.
    virtual void copy_file(const std::string& from, const std::string& to) = 0;
    // Copies contents only to a file that does not exist yet, whole or not at all: the copy is
    // written under a hidden name beside the target (".<name>.<tag>", temporary_names.h), flushed
    // to disk and then renamed, so that neither a failure nor a crash leaves a partial file under
    // the target's name. Throws FileExistsError when the target exists; an existing file is never
    // replaced.
    virtual void copy_to_new_file(const std::string& from, const std::string& to) = 0;
    // Renames when possible, else copies whole (as copy_to_new_file) then deletes the source.
    // Never replaces an existing target (FileExistsError).
    virtual void move_file(const std::string& from, const std::string& to) = 0;
    // Puts `from` in the place of `to` in one step, replacing `to` if it exists: readers see the
    // old file or the new one, never a mix or nothing. Both must be in the same folder (a rename,
    // never a copy). Throws PermissionError when `to` is in use (Windows: a running program or
    // a file held open without delete sharing).
    virtual void replace_file(const std::string& from, const std::string& to) = 0;
    // Deletes a file; a folder with everything in it (a link is removed, never followed; a
    // missing one is no error). Windows: a name that another program holds for a moment (a
    // virus scanner opening every new file) is tried again after short pauses, for 3 seconds in
    // all per call, before the failure is reported as met; POSIX deletes open files at once.
    virtual void remove_file(const std::string& path) = 0;
    virtual void remove_tree(const std::string& path) = 0;
    // Whether a file that is open, by this process too, can be deleted: POSIX, yes (it goes once
    // its last handle is closed); Windows, no (the removal waits as above, then fails with
    // FileInUseError). A caller that holds a file it is about to delete lets go of it first
    // where the answer is no, rather than spend the wait on its own handle.
    virtual bool deletes_open_files() const = 0;
    // A new folder under the system's temporary folder, with an unguessable name, that only
    // the current user can enter.
    virtual std::string create_private_temp_folder() = 0;
    // A new folder "installer-unpack-<tag>" (temporary_names.h) under the system's temporary
    // folder, for programs that will run with the installer's rights. Windows: only
    // Administrators and SYSTEM may write in it or in anything created in it, and a High
    // integrity label keeps processes without elevation from writing there whatever the entries
    // say; so a program the same user runs without elevation cannot swap an unpacked program
    // before it starts. POSIX: only the current user can enter it. The folder counts as in use
    // (see remove_abandoned_unpack_folder) for as long as this platform object lives.
    virtual std::string create_unpack_folder() = 0;
    // Removes, with everything in it, an unpack folder that an earlier run left behind because it
    // was killed before it could remove its own; true when it was removed. False, leaving it as
    // it is, when a live run still uses it, or when `path` is gone or no longer names a folder of
    // the current user's with an unpack folder's name (a link is never followed). Windows: the
    // installer guard, a machine-wide mutex, keeps every other run out, so only the folders this
    // platform object made are in use. POSIX stand-in: guards scoped to different Program Files
    // folders do not exclude each other, so a run holds a lock (flock) on each unpack folder it
    // made, and a folder is removed only while this call holds that lock itself. Throws OsError
    // "cannot remove folder '<path>': <reason>".
    virtual bool remove_abandoned_unpack_folder(const std::string& path) = 0;
    // The system's temporary folder for the current user (POSIX: $TMPDIR, else /tmp).
    virtual std::string temp_folder() = 0;
    // The entries of a folder (without "." and ".."), in no particular order, each as it is in
    // itself: a link is reported as a link and never followed (Windows: any reparse point,
    // junctions included). Throws OsError "cannot list '<path>': <reason>".
    virtual std::vector<FolderEntry> list_folder(const std::string& path) = 0;
    // Opens an existing file, held until the object is destroyed, while nobody may write to it,
    // rename it or delete it (Windows: opened sharing reading only), so that what is checked
    // through it is what is copied or started. The POSIX stand-in cannot deny writing (POSIX has
    // no mandatory locks) and relies on the unpack folder being the user's alone (mode 0700).
    // Throws OsError "cannot open '<path>': <reason>", a PermissionError when another process
    // has it open for writing.
    virtual std::unique_ptr<HeldFile> open_denying_writes(const std::string& path) = 0;
    // Opens an existing file that this process itself holds open for writing and keeps from
    // changing by other means (a database whose exclusive SQLite lock it holds). Windows shares
    // writing with that process's own handle. On POSIX, closing any descriptor of a file drops
    // every lock the process holds on it, so the held file must outlive such a lock.
    virtual std::unique_ptr<HeldFile> open_sharing_writes(const std::string& path) = 0;
    // Creates a new file, readable by others while it is written, to append to. Throws
    // FileExistsError when the name is taken: an existing file or link is never opened.
    virtual std::unique_ptr<AppendOnlyFile> create_append_only_file(const std::string& path) = 0;

    // The OS's own reason when `os_error_code` (errno, or a Windows error code) says that another
    // program holds a file open without sharing it (Windows: a sharing or lock violation; POSIX:
    // busy); nothing for any other code. Lets a caller that meets such a code through a library
    // (SQLite) wait for the file as it would for an OsError's FileInUseError.
    virtual std::optional<std::string> in_use_reason(std::int64_t os_error_code) = 0;

    // What support needs to know about the machine: the OS with its version (Windows: its
    // build number; POSIX: uname), and the name of the user the installer runs as.
    virtual std::string os_description() = 0;
    virtual std::string user_name() = 0;

    // Work in the folders the signed-in user owns and can change while the installer runs (the
    // data folder, Documents, the older installation's folder) is done with that user's own rights,
    // on this thread, until the returned object is destroyed: a link the user planted there then
    // reaches no further than the user could reach through it, and what is created there is the
    // user's. Windows: impersonates the limited token linked to the elevated one. POSIX stand-in
    // run as root: the file-system identity and groups become those of the owner of the roaming
    // application data folder. Nothing changes when the installer has no more rights than that
    // user, or already acts as the user (calls nest). Throws OsError when the rights cannot be
    // taken on; never returns without them.
    virtual std::unique_ptr<UserRights> act_as_signed_in_user() = 0;

    // Processes.
    virtual ProcessId current_process_id() = 0;
    virtual std::vector<ProcessInfo> list_processes() = 0;
    // Opens a process to terminate it and wait for it. Throws OsError "cannot terminate process
    // <pid>: <reason>" when it cannot be opened, e.g. because it has ended and is gone already.
    virtual std::unique_ptr<RunningProcess> open_process(ProcessId pid) = 0;

    // Runs a program with the argument list as given, sharing this console, waits without a
    // time limit and returns its exit status. Throws OsError when it cannot be started.
    virtual int run_program(const std::string& program,
                            const std::vector<std::string>& arguments) = 0;

    // One installer at a time: takes the guard called `name` (a plain name, see
    // installer_guard.h) and returns its holder, or null when another process holds it.
    // Windows: the mutex "<name>" in a private namespace "<name>" that only Administrators may
    // create, so that no program without elevation can take the name first ("Global\<name>" where
    // the system has no private namespaces); POSIX stand-in: a lock on
    // "<Program Files>/.<name>.lock", the Program Files folder created when missing. Throws OsError
    // when the guard cannot be made or taken.
    virtual std::unique_ptr<InstallerGuard> try_acquire_installer_guard(std::string_view name) = 0;
};

}  // namespace platform
