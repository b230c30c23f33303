// Declaration of the core_software table; see core_software.h.
#include "sql_data/models/core_software.h"

namespace sql_data {

const orm::Table<CoreSoftwareModel>& CoreSoftwareModel::table() {
    using orm::column;
    // The table is built on the first call, and every later call returns the same object by
    // reference. reset_pin is the key, and pin is only required to be non-null.
    static const orm::Table<CoreSoftwareModel> table{
        "core_software",
        {
            column("pin", &CoreSoftwareModel::pin, "VARCHAR(4)").not_null(),
            column("reset_pin", &CoreSoftwareModel::reset_pin, "VARCHAR(4)").primary_key(),
        },
    };
    return table;
}

}  // namespace sql_data
