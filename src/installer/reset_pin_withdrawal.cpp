// Taking back a reset PIN that nobody saw; see reset_pin_withdrawal.h.
#include "installer/reset_pin_withdrawal.h"

#include <SQLiteCpp/Statement.h>

#include "sql_data/orm/errors.h"

namespace installer {

ResetPinBefore reset_pin_before(sql_data::orm::Engine& engine, std::int64_t rowid) {
    return sql_data::orm::with_database_errors("read core_software in", engine.path(), [&] {
        SQLite::Statement query(engine.connection(),
                                "SELECT reset_pin FROM core_software WHERE rowid = ?");
        query.bind(1, rowid);
        ResetPinBefore before{true, std::nullopt};
        if (query.executeStep() && !query.getColumn(0).isNull()) {
            before.reset_pin = query.getColumn(0).getString();
        }
        return before;
    });
}

void withdraw_reset_pin(sql_data::orm::Engine& engine, const std::string& token,
                        const ResetPinBefore& before) {
    if (!before.row_existed) {
        sql_data::orm::with_database_errors("delete from core_software in", engine.path(), [&] {
            SQLite::Statement remove(engine.connection(),
                                     "DELETE FROM core_software WHERE reset_pin = ?");
            remove.bind(1, token);
            remove.exec();
        });
        return;
    }
    sql_data::orm::with_database_errors("update core_software in", engine.path(), [&] {
        SQLite::Statement restore(engine.connection(),
                                  "UPDATE core_software SET reset_pin = ? WHERE reset_pin = ?");
        if (before.reset_pin) {
            restore.bind(1, *before.reset_pin);
        } else {
            restore.bind(1);
        }
        restore.bind(2, token);
        restore.exec();
    });
}

}  // namespace installer
