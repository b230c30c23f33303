// Table members, model Member: the people who are measured, keyed by an identifier text the
// application supplies.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sql_data/orm/session.h"
#include "sql_data/orm/table.h"

namespace sql_data {

struct TestPrimary;

struct Member {
    std::string id{};
    std::optional<std::string> first_name{};
    std::optional<std::string> last_name{};
    std::optional<std::string> creation_date{};
    std::optional<std::string> update_date{};

    // Deleting a member through a session keeps its tests and sets their member_id to NULL.
    static const orm::Table<Member>& table();

    bool operator==(const Member&) const = default;
};

// Relation `tests`: the member's tests.
std::vector<TestPrimary> tests(orm::Session& session, const Member& member);

}  // namespace sql_data
