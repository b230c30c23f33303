// Table users, model User: the main application's accounts.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "sql_data/orm/table.h"

namespace sql_data {

struct User {
    // Assigned by the database when stored without one.
    std::optional<std::int64_t> id{};
    std::string name{};
    std::string last_name{};
    std::string username{};
    std::optional<std::string> password{};
    std::optional<bool> is_admin{};             // stored as false when not set
    std::optional<bool> have_clean_password{};  // stored as false when not set
    std::optional<std::string> created_at{};
    std::optional<std::string> updated_at{};

    static const orm::Table<User>& table();

    bool operator==(const User&) const = default;
};

// "<User(id=1, username='admin', is_admin=True), have_clean_password='False'>"; a field
// without a value shows as None.
std::string to_string(const User& user);
std::ostream& operator<<(std::ostream& out, const User& user);

}  // namespace sql_data
