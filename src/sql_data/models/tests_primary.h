// Table tests_primary, model TestPrimary: one measurement with its body-composition results,
// the measured person's data at the time, a link to the member, and its energy and segmental
// records, which live and die with it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "sql_data/models/tests_energy.h"
#include "sql_data/models/tests_segmental.h"
#include "sql_data/orm/session.h"
#include "sql_data/orm/table.h"

namespace sql_data {

struct Member;

struct TestPrimary {
    // Assigned by the database when stored without one.
    std::optional<std::int64_t> test_id{};
    std::optional<double> body_fat{};
    std::optional<double> bio_impedance{};
    std::optional<double> visceral_fat{};
    std::optional<double> lean_mass{};
    std::optional<double> muscle_mass{};
    std::optional<double> body_water{};
    std::optional<double> bmi{};
    std::optional<double> weight{};
    std::optional<std::string> height{};
    std::optional<std::int64_t> age{};
    std::optional<std::string> creation_date{};
    std::optional<std::string> member_id{};
    std::optional<std::string> from_field{};
    std::optional<std::string> by_field{};
    std::optional<double> aiw{};
    std::optional<std::string> gender{};
    std::optional<double> lean_mass_percent{};
    std::optional<double> body_water_percent{};
    std::optional<double> body_fat_percent{};
    std::optional<double> body_fat_kg{};
    std::optional<double> lean_mass_kg{};
    std::optional<double> body_water_kg{};

    // Relations `energy` and `segmental`: stored, replaced and deleted with the test; a record
    // replaced by another or removed is deleted by the update that does so.
    std::optional<TestEnergy> energy{};
    std::optional<TestSegmental> segmental{};

    static const orm::Table<TestPrimary>& table();

    bool operator==(const TestPrimary&) const = default;
};

// Relation `member`: the member the test belongs to, if any.
std::optional<Member> member(orm::Session& session, const TestPrimary& test);

}  // namespace sql_data
