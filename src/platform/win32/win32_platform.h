// The real Windows platform: shell folders through SHGetFolderPathW, notices through
// MessageBoxW, a UTF-8 console, a Toolhelp process snapshot and CreateProcessW for child
// programs. Paths cross the boundary as UTF-16.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/win32/win32_console_code_page.h"

namespace platform {

class Win32Platform final : public Platform {
  public:
    // Switches the console to UTF-8, so that the banner and the notices' signs print as text,
    // until the platform object is destroyed.
    Win32Platform();

    std::string program_files_folder() override;
    std::string roaming_app_data_folder() override;
    std::string home_folder() override;
    std::string executable_path() override;
    std::string current_directory() override;

    void write_console(std::string_view text) override;
    void flush_console() override;
    void write_error_stream(std::string_view text) override;
    void show_notice(const std::string& title, const std::string& text) override;
    void show_secret_notice(const std::string& title, const std::string& text) override;

    std::int64_t epoch_seconds() override;
    LocalTime local_time() override;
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
    bool deletes_open_files() const override { return false; }
    std::string create_private_temp_folder() override;
    std::string create_unpack_folder() override;
    bool remove_abandoned_unpack_folder(const std::string& path) override;
    std::string temp_folder() override;
    std::vector<FolderEntry> list_folder(const std::string& path) override;
    std::unique_ptr<HeldFile> open_denying_writes(const std::string& path) override;
    std::unique_ptr<HeldFile> open_sharing_writes(const std::string& path) override;
    std::unique_ptr<AppendOnlyFile> create_append_only_file(const std::string& path) override;

    std::optional<std::string> in_use_reason(std::int64_t os_error_code) override;
    std::string os_description() override;
    std::string user_name() override;

    std::unique_ptr<UserRights> act_as_signed_in_user() override;
    ProcessId current_process_id() override;
    std::vector<ProcessInfo> list_processes() override;
    std::unique_ptr<RunningProcess> open_process(ProcessId pid) override;
    int run_program(const std::string& program, const std::vector<std::string>& arguments) override;

    std::unique_ptr<InstallerGuard> try_acquire_installer_guard(std::string_view name) override;

  private:
    win32::ConsoleOutputCodePage console_code_page_;
    // The names of the unpack folders this object made: the folders in use.
    std::vector<std::string> unpack_folder_names_;
};

}  // namespace platform
