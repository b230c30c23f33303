// The encryption marker test; see encryption_marker.h.
#include "installer/encryption_marker.h"

#include "sql_data/orm/engine.h"
#include "sql_data/orm/registry.h"

namespace installer {

bool has_encryption_marker(const std::string& database_file) {
    sql_data::orm::Engine engine(database_file);
    return sql_data::orm::table_exists(engine, "encrypted_database");
}

}  // namespace installer
