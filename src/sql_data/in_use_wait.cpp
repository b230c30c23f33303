// Waiting while a database file is in use; see in_use_wait.h.
#include "sql_data/in_use_wait.h"

#include <sqlite3.h>

#include <cstdint>
#include <exception>
#include <optional>

#include "platform/errors.h"
#include "sql_data/orm/engine.h"
#include "sql_data/orm/errors.h"

namespace sql_data {
namespace {

// The same pause as between the attempts to move a locked file elsewhere.
constexpr double PAUSE_WHILE_IN_USE = 0.7;
constexpr double WAIT_WHILE_IN_USE = orm::BUSY_TIMEOUT_MILLISECONDS / 1000.0;

// What the OS said when SQLite could not open the file: SQLiteCpp closes its handle before its
// exception arrives, so a second open asks. None when that open succeeds (the file was let go).
std::optional<std::int64_t> os_error_of_open(const std::string& database_file, int flags) {
    sqlite3* handle = nullptr;
    const int result = sqlite3_open_v2(database_file.c_str(), &handle, flags, nullptr);
    const std::optional<std::int64_t> error =
        result == SQLITE_OK ? std::nullopt
                            : std::optional<std::int64_t>(sqlite3_system_errno(handle));
    sqlite3_close(handle);
    return error;
}

}  // namespace

std::unique_ptr<SQLite::Database> open_waiting_while_in_use(platform::Platform& platform,
                                                            const std::string& database_file,
                                                            int flags, std::string_view operation) {
    const double give_up_at = platform.steady_seconds() + WAIT_WHILE_IN_USE;
    while (true) {
        try {
            return std::make_unique<SQLite::Database>(database_file, flags,
                                                      orm::BUSY_TIMEOUT_MILLISECONDS);
        } catch (const SQLite::Exception& error) {
            if (orm::primary_code(error) != SQLITE_CANTOPEN) {
                throw;
            }
            const std::optional<std::int64_t> os_error = os_error_of_open(database_file, flags);
            // Let go between the two opens: tried again at once, within the same wait.
            if (!os_error && platform.steady_seconds() < give_up_at) {
                continue;
            }
            const std::optional<std::string> reason =
                os_error ? platform.in_use_reason(*os_error) : std::nullopt;
            if (!reason) {
                throw;
            }
            if (platform.steady_seconds() >= give_up_at) {
                try {
                    throw platform::FileInUseError(*reason, *os_error);
                } catch (...) {
                    std::throw_with_nested(orm::DatabaseError(
                        "cannot " + std::string(operation) + " '" + database_file +
                            "': the file is in use by another program (" + *reason + ")",
                        error.getErrorCode(), error.getExtendedErrorCode()));
                }
            }
            platform.sleep(PAUSE_WHILE_IN_USE);
        }
    }
}

}  // namespace sql_data
