// Declaration of the encrypted_database table; see encrypted_database.h.
#include "sql_data/models/encrypted_database.h"

namespace sql_data {

const orm::Table<EncryptedDatabaseModel>& EncryptedDatabaseModel::table() {
    using orm::column;
    // The one column is both the key and the marker. object_default(true) fills in an unset
    // encrypted when a model is stored, which matches the header's stored-as-true rule.
    static const orm::Table<EncryptedDatabaseModel> table{
        "encrypted_database",
        {
            column("encrypted", &EncryptedDatabaseModel::encrypted, "BOOLEAN")
                .primary_key()
                .object_default(true),
        },
    };
    return table;
}

}  // namespace sql_data
