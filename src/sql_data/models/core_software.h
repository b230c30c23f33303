// Table core_software, model CoreSoftwareModel: the product's PINs. reset_pin, the primary key,
// holds the reset PIN's token (about 100 characters) although declared 4 long; SQLite keeps
// text whole whatever the declared length.
#pragma once

#include <string>

#include "sql_data/orm/table.h"

namespace sql_data {

struct CoreSoftwareModel {
    std::string pin{};
    std::string reset_pin{};

    static const orm::Table<CoreSoftwareModel>& table();

    bool operator==(const CoreSoftwareModel&) const = default;
};

}  // namespace sql_data
