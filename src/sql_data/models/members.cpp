// Declaration of the members table; see members.h.
#include "sql_data/models/members.h"

#include "sql_data/models/tests_primary.h"
#include "sql_data/orm/relations.h"

namespace sql_data {

const orm::Table<Member>& Member::table() {
    using orm::column;
    // creation_date gets DEFAULT (CURRENT_TIMESTAMP) in the DDL, so SQLite fills it in on insert.
    // update_date has no server default and is left to update_stamp.
    static const orm::Table<Member> table{
        "members",
        {
            column("id", &Member::id, "VARCHAR(10)").primary_key().index(),
            column("first_name", &Member::first_name, "VARCHAR(50)"),
            column("last_name", &Member::last_name, "VARCHAR(50)"),
            column("creation_date", &Member::creation_date, "DATETIME").default_current_timestamp(),
            column("update_date", &Member::update_date, "DATETIME").update_stamp(),
        },
        {orm::unlink_on_delete<Member, TestPrimary>()},
    };
    return table;
}

std::vector<TestPrimary> tests(orm::Session& session, const Member& member) {
    // Matches tests whose member_id equals member.id. A member without tests yields an empty
    // vector, not an error.
    return session.find_by<TestPrimary>("member_id", member.id);
}

}  // namespace sql_data
