// Stops the product's running processes before their files are replaced. Best effort: a
// process that cannot be stopped is reported and passed over; only a failing listing escapes.
#include <exception>
#include <string>

#include "installer/application_installer.h"
#include "platform/plain_text.h"
#include "sql_data/variants.h"

namespace installer {
namespace {

constexpr double PROCESS_EXIT_TIMEOUT_SECONDS = 5;

}  // namespace

void ApplicationInstaller::_cleanup_processes() {
    _kill_processes_by_name(sql_data::PROCESS_NAME);
    _kill_processes_by_name("kelmapi");
}

void ApplicationInstaller::_kill_processes_by_name(std::string_view process_name) {
    const platform::ProcessId own_pid = platform_.current_process_id();
    const std::string fragment = platform::ascii_lowercase(process_name);
    for (const auto& process : platform_.list_processes()) {
        if (process.pid == own_pid || !process.name || process.name->empty()) {
            continue;
        }
        if (platform::ascii_lowercase(*process.name).find(fragment) == std::string::npos) {
            continue;
        }
        const std::string& name = *process.name;
        try {
            console_.announce("Killing process " + name + " (PID: " + std::to_string(process.pid) +
                              ") ...");
            // One handle for both steps: the id may be handed on once the process has ended.
            const auto running = platform_.open_process(process.pid);
            running->terminate();
            running->wait(PROCESS_EXIT_TIMEOUT_SECONDS);
            console_.line("Done!");
        } catch (const std::exception& error) {
            console_.error("Failed to kill " + name, error);
        }
    }
}

}  // namespace installer
