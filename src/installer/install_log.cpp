// The install log; see install_log.h.
#include "installer/install_log.h"

#include <cstdio>

#include "installer/error_codes.h"
#include "installer/time_text.h"
#include "installer/unused_file_name.h"
#include "platform/errors.h"
#include "platform/path_text.h"
#include "platform/plain_text.h"

namespace installer {
namespace {

constexpr std::string_view HIDDEN_SECRET = "********";

void replace_all(std::string& text, std::string_view what, std::string_view with) {
    for (auto at = text.find(what); at != std::string::npos;
         at = text.find(what, at + with.size())) {
        text.replace(at, what.size(), with);
    }
}

}  // namespace

std::string value_or_reason(const std::function<std::string()>& look_up) {
    try {
        return look_up();
    } catch (const std::exception& error) {
        return std::string("unknown (") + error.what() + ")";
    }
}

InstallLog::InstallLog(platform::Platform& platform)
    : platform_(platform), start_(platform.steady_seconds()), start_time_(platform.local_time()) {}

void InstallLog::write_header(const LogHeaderFields& fields) {
    for (const auto& [name, value] : fields) {
        emit(name + ": " + value + "\n");
    }
    emit("Started: " + local_time_text(start_time_) + "\n\n");
}

void InstallLog::console(std::string_view text) {
    // The console prints the text only after this: until then its line stays as it was, which
    // is what a failure report must know.
    bool console_line_open_after = console_line_open_;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view piece = text.substr(0, end);
        const bool line_ends = end != std::string_view::npos;
        std::string log_text = log_line_open_ ? "" : offset_prefix() + console_line_;
        log_text += piece;
        console_line_ = line_ends ? "" : console_line_ + std::string(piece);
        log_line_open_ = !line_ends;
        console_line_open_after = !line_ends;
        emit(line_ends ? log_text + "\n" : log_text);
        text.remove_prefix(line_ends ? end + 1 : text.size());
    }
    console_line_open_ = console_line_open_after;
}

void InstallLog::notice(const std::string& title, const std::vector<std::string>& lines) {
    note("notice", title);
    for (const auto& line : lines) {
        note("notice", "| " + line);
    }
}

void InstallLog::error(std::string_view context, const std::exception& error) {
    const std::vector<std::string> codes = error_codes(error);
    std::string text(context.substr(std::min(context.find_first_not_of(' '), context.size())));
    if (codes.empty()) {
        text += " (no error code)";
    } else {
        text += " (" + platform::joined(codes) + ")";
    }
    note("error", text);
}

void InstallLog::keep_secret(std::string secret) {
    if (!secret.empty()) {
        secrets_.push_back(std::move(secret));
    }
}

void InstallLog::open(const std::string& data_folder) {
    open_with([&] {
        std::optional<std::string> data_folder_refused;
        try {
            // Never the data folder made for the log's sake: a run that did not get as far as
            // making it leaves the operator's folders as they were.
            if (platform_.exists(data_folder)) {
                create_file_in(platform::join_path(data_folder, "logs"));
                return;
            }
        } catch (const std::exception& error) {
            data_folder_refused = error.what();
        }
        // Support still needs the run: the temporary folder takes it, as for a run without a
        // data folder, and the console says where it went and why.
        create_file_in(platform_.temp_folder());
        if (data_folder_refused) {
            const std::string line = std::string(console_line_open_ ? "\n" : "") +
                                     "   Writing the log file to '" + *path_ +
                                     "' instead: " + *data_folder_refused + "\n";
            console(line);
            platform_.write_console(line);
            platform_.flush_console();
        }
    });
}

void InstallLog::open_in_temp_folder() {
    open_with([&] { create_file_in(platform_.temp_folder()); });
}

void InstallLog::open_with(const std::function<void()>& create) {
    if (opening_tried_) {
        return;
    }
    opening_tried_ = true;
    try {
        // The log goes into the user's folders, with the user's rights: a link planted in place
        // of "logs" or of the temporary folder leads it no further than the user could write.
        const auto as_user = platform_.act_as_signed_in_user();
        create();
    } catch (const std::exception& error) {
        fail(error);
    }
}

void InstallLog::create_file_in(const std::string& folder) {
    platform_.create_directories(folder);
    std::unique_ptr<platform::AppendOnlyFile> file;
    const std::string path = place_under_unused_name(
        folder, "install-" + timestamp_text(start_time_), ".log",
        [&](const std::string& candidate) { file = platform_.create_append_only_file(candidate); });
    // A file that takes not even what is held is left as it is (a log is never deleted) and
    // never named.
    file->append(held_);
    file_ = std::move(file);
    path_ = path;
    held_.clear();
    held_.shrink_to_fit();
}

std::string InstallLog::offset_prefix() {
    char text[40];
    std::snprintf(text, sizeof text, "[%8.3f] ", platform_.steady_seconds() - start_);
    return text;
}

void InstallLog::note(std::string_view kind, std::string_view text) {
    end_open_log_line();
    const std::string prefix = offset_prefix() + "[" + std::string(kind) + "] ";
    std::size_t start = 0;
    while (true) {
        const auto end = text.find('\n', start);
        emit(prefix + std::string(text.substr(start, end - start)) + "\n");
        if (end == std::string_view::npos) {
            return;
        }
        start = end + 1;
    }
}

void InstallLog::end_open_log_line() {
    if (log_line_open_) {
        emit("\n");
        log_line_open_ = false;
    }
}

void InstallLog::note_duration(std::string_view name, double start, std::string_view how) {
    char seconds[40];
    std::snprintf(seconds, sizeof seconds, "%.3f s", platform_.steady_seconds() - start);
    note("stage", std::string(name) + ": " + seconds + std::string(how));
}

void InstallLog::emit(std::string text) {
    if (failed_) {
        return;
    }
    for (const auto& secret : secrets_) {
        replace_all(text, secret, HIDDEN_SECRET);
    }
    if (!file_) {
        held_ += text;
        return;
    }
    try {
        file_->append(text);
    } catch (const std::exception& error) {
        fail(error);
    }
}

void InstallLog::fail(const std::exception& error) {
    failed_ = true;
    file_.reset();
    held_.clear();
    held_.shrink_to_fit();
    // Straight to the console, not through it: the log takes no more text. On a line of its
    // own even when a step's announcement is waiting for its "Done!".
    const std::string line = std::string(console_line_open_ ? "\n" : "") +
                             "   Could not write the log file: " + error.what() + "\n";
    platform_.write_console(line);
    platform_.flush_console();
}

}  // namespace installer
