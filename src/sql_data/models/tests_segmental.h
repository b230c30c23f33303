// Table tests_segmental, model TestSegmental: the segmental values of one test per limb and
// for the torso, keyed by the test's own identifier.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "sql_data/orm/session.h"
#include "sql_data/orm/table.h"

namespace sql_data {

struct TestPrimary;

struct TestSegmental {
    // Filled in from the test when stored through it.
    std::optional<std::int64_t> test_id{};
    std::optional<double> right_arm{};
    std::optional<double> left_arm{};
    std::optional<double> right_leg{};
    std::optional<double> left_leg{};
    std::optional<double> torso{};
    std::optional<double> right_arm_percent{};
    std::optional<double> left_arm_percent{};
    std::optional<double> right_leg_percent{};
    std::optional<double> left_leg_percent{};
    std::optional<double> torso_percent{};
    std::optional<std::string> creation_date{};

    static const orm::Table<TestSegmental>& table();

    bool operator==(const TestSegmental&) const = default;
};

// Relation `test`: the test the record belongs to.
std::optional<TestPrimary> test(orm::Session& session, const TestSegmental& segmental);

}  // namespace sql_data
