// Declaration and text form of the users table; see users.h.
#include "sql_data/models/users.h"

namespace sql_data {
namespace {

std::string text_of(const std::optional<std::int64_t>& value) {
    // Writes an unset number as None and otherwise in decimal, so id 7 gives "7".
    return value ? std::to_string(*value) : "None";
}

std::string text_of(const std::optional<bool>& value) {
    if (!value) {
        return "None";
    }
    // True and False are capitalised, with None for an unset flag.
    return *value ? "True" : "False";
}

}  // namespace

const orm::Table<User>& User::table() {
    using orm::column;
    // username is NOT NULL and gets ix_users_username as a UNIQUE INDEX. is_admin and
    // have_clean_password are NOT NULL in the DDL with no server default, so the false object
    // defaults are what keep an insert from a model valid. updated_at carries both the
    // CURRENT_TIMESTAMP default and the update stamp.
    static const orm::Table<User> table{
        "users",
        {
            column("id", &User::id, "INTEGER").primary_key().index(),
            column("name", &User::name, "VARCHAR(100)").not_null(),
            column("last_name", &User::last_name, "VARCHAR(100)").not_null(),
            column("username", &User::username, "VARCHAR(50)").not_null().unique_index(),
            column("password", &User::password, "VARCHAR(255)"),
            column("is_admin", &User::is_admin, "BOOLEAN").not_null().object_default(false),
            column("have_clean_password", &User::have_clean_password, "BOOLEAN")
                .not_null()
                .object_default(false),
            column("created_at", &User::created_at, "DATETIME").default_current_timestamp(),
            column("updated_at", &User::updated_at, "DATETIME")
                .default_current_timestamp()
                .update_stamp(),
        },
    };
    return table;
}

std::string to_string(const User& user) {
    // For example, id unset, username ana, is_admin true and have_clean_password false give
    // "<User(id=None, username='ana', is_admin=True), have_clean_password='False'>". username is
    // inserted without escaping.
    return "<User(id=" + text_of(user.id) + ", username='" + user.username +
           "', is_admin=" + text_of(user.is_admin) + "), have_clean_password='" +
           text_of(user.have_clean_password) + "'>";
}

std::ostream& operator<<(std::ostream& out, const User& user) {
    // Writes exactly the text of to_string.
    return out << to_string(user);
}

}  // namespace sql_data
