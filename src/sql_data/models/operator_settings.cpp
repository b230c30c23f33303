// Declaration of the operator_settings table; see operator_settings.h.
#include "sql_data/models/operator_settings.h"

namespace sql_data {

const orm::Table<OperatorSettings>& OperatorSettings::table() {
    using orm::column;
    using T = OperatorSettings;
    // Giving id both primary_key() and unique() makes create_table_sql emit both "PRIMARY KEY
    // (id)" and "UNIQUE (id)". The false defaults of the flags never reach the DDL, because
    // column_item writes only CURRENT_TIMESTAMP defaults. A row inserted by plain SQL without
    // those columns keeps NULL in them.
    static const orm::Table<OperatorSettings> table{
        "operator_settings",
        {
            column("id", &T::id, "INTEGER").primary_key().unique().object_default(1),
            column("measure", &T::measure, "VARCHAR(50)"),
            column("business", &T::business, "VARCHAR(50)"),
            column("collation", &T::collation, "VARCHAR(50)"),
            column("company_name", &T::company_name, "VARCHAR(60)"),
            column("selected_printer", &T::selected_printer, "VARCHAR(50)"),
            column("com", &T::com, "VARCHAR(15)"),
            column("includes", &T::includes, "VARCHAR"),
            column("test2", &T::test2, "BOOLEAN").object_default(false),
            column("test3", &T::test3, "BOOLEAN").object_default(false),
            column("test4", &T::test4, "BOOLEAN").object_default(false),
            column("test5", &T::test5, "BOOLEAN").object_default(false),
            column("test7", &T::test7, "BOOLEAN").object_default(false),
            column("test8", &T::test8, "BOOLEAN").object_default(false),
            column("session_expiration", &T::session_expiration, "INTEGER"),
        },
    };
    // The same static object is returned to every caller, and its declaration keeps the columns in
    // the order listed here.
    return table;
}

}  // namespace sql_data
