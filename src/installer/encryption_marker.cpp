// The encryption marker test; see encryption_marker.h.
#include "installer/encryption_marker.h"

#include "sql_data/orm/engine.h"
#include "sql_data/orm/registry.h"

namespace installer {

EncryptionMarkerReading::EncryptionMarkerReading(const std::string& database_file) {
    try {
        sql_data::orm::Engine engine(database_file);
        marked_ = sql_data::orm::table_exists(engine, "encrypted_database");
    } catch (...) {
        error_ = std::current_exception();
    }
}

bool EncryptionMarkerReading::marked() const {
    if (error_) {
        std::rethrow_exception(error_);
    }
    return *marked_;
}

}  // namespace installer
