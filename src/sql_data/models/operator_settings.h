// Table operator_settings, model OperatorSettings: the operator's settings of the main
// application, in effect a single row since id is 1 unless given.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "sql_data/orm/table.h"

namespace sql_data {

struct OperatorSettings {
    std::optional<std::int64_t> id{};  // stored as 1 when not set
    std::optional<std::string> measure{};
    std::optional<std::string> business{};
    std::optional<std::string> collation{};
    std::optional<std::string> company_name{};
    std::optional<std::string> selected_printer{};
    std::optional<std::string> com{};
    std::optional<std::string> includes{};
    // The flags test2 to test8 have no 1 or 6; each is stored as false when not set.
    std::optional<bool> test2{};
    std::optional<bool> test3{};
    std::optional<bool> test4{};
    std::optional<bool> test5{};
    std::optional<bool> test7{};
    std::optional<bool> test8{};
    std::optional<std::int64_t> session_expiration{};

    static const orm::Table<OperatorSettings>& table();

    bool operator==(const OperatorSettings&) const = default;
};

}  // namespace sql_data
