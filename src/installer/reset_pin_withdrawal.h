// Taking back a reset PIN whose notice could not be shown: a PIN that is stored but that nobody
// has seen locks the admin account out for good, since every later run keeps it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "sql_data/orm/engine.h"

namespace installer {

// What core_software held before a reset PIN was stored.
struct ResetPinBefore {
    // False: there was no row, and the PIN got a row of its own.
    bool row_existed = false;
    // The existing row's reset_pin; none: NULL.
    std::optional<std::string> reset_pin;
};

// The reset_pin of the row stored under rowid, read on the engine's connection (inside whatever
// transaction is open there). A NULL stays apart from an empty text, which the object layer
// reads alike. Throws DatabaseError.
ResetPinBefore reset_pin_before(sql_data::orm::Engine& engine, std::int64_t rowid);

// Puts core_software back as `before` says: the row made for the PIN is deleted, or the row's
// earlier reset_pin put back. Only a row that still holds `token` is touched, so that a value
// another program wrote meanwhile stays. One statement, committed at once. Throws DatabaseError.
void withdraw_reset_pin(sql_data::orm::Engine& engine, const std::string& token,
                        const ResetPinBefore& before);

}  // namespace installer
