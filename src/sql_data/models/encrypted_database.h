// Table encrypted_database, model EncryptedDatabaseModel: the encryption marker. The table's
// existence marks a database as encrypted; its rows are never read.
#pragma once

#include <optional>

#include "sql_data/orm/table.h"

namespace sql_data {

struct EncryptedDatabaseModel {
    std::optional<bool> encrypted{};  // stored as true when not set

    static const orm::Table<EncryptedDatabaseModel>& table();

    bool operator==(const EncryptedDatabaseModel&) const = default;
};

}  // namespace sql_data
