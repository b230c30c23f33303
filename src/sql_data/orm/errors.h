// Database errors of the data layer. what() names the operation, the database file and
// SQLite's own reason, e.g. "cannot open database '/opt/Kelmora/Kelmora/database.db': file is
// not a database".
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include <SQLiteCpp/Exception.h>

namespace sql_data::orm {

// SQLite's primary result code of a failure, whichever form SQLite gave it in: an extended code
// carries the primary one in its low byte.
inline int primary_code(int code) noexcept {
    return code & 0xff;
}
inline int primary_code(const SQLite::Exception& error) noexcept {
    return primary_code(error.getErrorCode());
}

class DatabaseError : public std::runtime_error {
  public:
    DatabaseError(const std::string& message, int code, int extended_code)
        : std::runtime_error(message), code_(code), extended_code_(extended_code) {}

    // SQLite's primary and extended result codes (-1 when SQLite gave none).
    int code() const noexcept { return code_; }
    int extended_code() const noexcept { return extended_code_; }
    int primary_code() const noexcept { return orm::primary_code(code_); }

    // The file is no SQLite database at all (SQLITE_NOTADB), as opposed to one that cannot be
    // read now.
    bool not_a_database() const noexcept;

  private:
    int code_;
    int extended_code_;
};

// A NOT NULL, primary-key, unique or other constraint refused the write.
class IntegrityError : public DatabaseError {
  public:
    using DatabaseError::DatabaseError;
};

// Throws the DatabaseError (IntegrityError for constraint failures) for a failed operation
// on the database file at path: "cannot <operation> '<path>': <reason>".
[[noreturn]] void throw_database_error(std::string_view operation, std::string_view path,
                                       const SQLite::Exception& error);

// Runs work, turning SQLite's exceptions into DatabaseError for operation on path.
template <class Work>
auto with_database_errors(std::string_view operation, std::string_view path, Work&& work)
    -> decltype(work()) {
    try {
        return work();
    } catch (const SQLite::Exception& error) {
        throw_database_error(operation, path, error);
    }
}

}  // namespace sql_data::orm
