// Table tests_energy, model TestEnergy: the energy expenditure of one test per activity level,
// keyed by the test's own identifier.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "sql_data/orm/session.h"
#include "sql_data/orm/table.h"

namespace sql_data {

struct TestPrimary;

struct TestEnergy {
    // Filled in from the test when stored through it.
    std::optional<std::int64_t> test_id{};
    std::optional<double> basal_metabolic_rate{};
    std::optional<double> very_light_activity{};
    std::optional<double> light_activity{};
    std::optional<double> moderate_activity{};
    std::optional<double> heavy_activity{};
    std::optional<double> very_heavy_activity{};
    std::optional<std::string> creation_date{};

    static const orm::Table<TestEnergy>& table();

    bool operator==(const TestEnergy&) const = default;
};

// Relation `test`: the test the record belongs to.
std::optional<TestPrimary> test(orm::Session& session, const TestEnergy& energy);

}  // namespace sql_data
