// The codes errors carry; see error_codes.h.
#include "installer/error_codes.h"

#include "platform/errors.h"
#include "sql_data/orm/errors.h"

namespace installer {
namespace {

// Appends the error's own codes before those of its nested errors, so the outermost comes first.
// An OS error counts only when it holds a code, and a database error only when its extended code
// is not negative.
void collect_codes(const std::exception& error, std::vector<std::string>& codes) {
    if (const auto* os_error = dynamic_cast<const platform::OsError*>(&error);
        os_error != nullptr && os_error->code()) {
        codes.push_back("OS error code " + std::to_string(*os_error->code()));
    }
    if (const auto* database_error = dynamic_cast<const sql_data::orm::DatabaseError*>(&error);
        database_error != nullptr && database_error->extended_code() >= 0) {
        codes.push_back("SQLite result code " + std::to_string(database_error->extended_code()));
    }
    try {
        // Throws the nested error only when there is one; otherwise nothing is thrown and the walk
        // ends here.
        std::rethrow_if_nested(error);
    } catch (const std::exception& nested) {
        collect_codes(nested, codes);
    } catch (...) {
        // Only errors of our own kinds carry codes.
    }
}

}  // namespace

std::vector<std::string> error_codes(const std::exception& error) {
    std::vector<std::string> codes;
    collect_codes(error, codes);
    return codes;
}

}  // namespace installer
