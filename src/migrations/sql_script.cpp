// Statement-by-statement execution with sqlite3_prepare_v2; see sql_script.h.
#include "migrations/sql_script.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "migrations/errors.h"
#include "platform/native_path.h"

namespace migrations {
namespace {

struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using StatementHandle = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// Where the next statement really starts: past blanks and "--" comment lines.
std::size_t skip_blanks_and_comments(std::string_view sql, std::size_t at) {
    while (at < sql.size()) {
        if (std::isspace(static_cast<unsigned char>(sql[at]))) {
            ++at;
        } else if (sql.substr(at, 2) == "--") {
            at = std::min(sql.find('\n', at), sql.size());
        } else {
            break;
        }
    }
    return at;
}

}  // namespace

void run_sql_script(SQLite::Database& db, std::string_view sql, const std::filesystem::path& source,
                    int first_line) {
    sqlite3* handle = db.getHandle();
    std::size_t at = 0;
    while ((at = skip_blanks_and_comments(sql, at)) < sql.size()) {
        const auto line =
            first_line + static_cast<int>(std::count(sql.begin(), sql.begin() + at, '\n'));
        const auto fail = [&] {
            return MigrationError("migration script '" + platform::utf8_text(source) +
                                  "', statement at line " + std::to_string(line) + ": " +
                                  sqlite3_errmsg(handle));
        };
        sqlite3_stmt* raw = nullptr;
        const char* tail = nullptr;
        const int prepared = sqlite3_prepare_v2(handle, sql.data() + at,
                                                static_cast<int>(sql.size() - at), &raw, &tail);
        StatementHandle statement(raw);
        if (prepared != SQLITE_OK) {
            throw fail();
        }
        at = static_cast<std::size_t>(tail - sql.data());
        if (!statement) {
            continue;
        }
        int stepped = SQLITE_ROW;
        while (stepped == SQLITE_ROW) {
            stepped = sqlite3_step(statement.get());
        }
        if (stepped != SQLITE_DONE) {
            throw fail();
        }
    }
}

}  // namespace migrations
