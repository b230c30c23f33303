// The product variants: banner and process name, selected at build time by the client code, and
// the names the build chose for the same variant. Every other unit reads the names from here
// and never tests the client code.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "client_config.h"

namespace sql_data {

// clang-format off
inline constexpr std::array<std::string_view, 7> CLIENT_ASCII_ART = {
    "  ",
    "  ",
    "  ┏━┓ ┏━┓  ┏━━━━━┓  ┏━━━━━┓  ╻     ╻  ╺┳╸  ┏━━━━━╸  ╺━━┳━━╸  ┏━━━━━┓           ",
    "  ┃ ┗━┛ ┃  ┣━━━━━┫  ┣━━━┳━┛  ┗┓   ┏┛   ┃   ┗━━━━━┓     ┃     ┃     ┃           ",
    "  ╹     ╹  ╹     ╹  ╹   ┗━╸   ┗━━━┛   ╺┻╸  ╺━━━━━┛     ╹     ┗━━━━━┛           ",
    "  ",
    "  ",
};

inline constexpr std::array<std::string_view, 10> DEFAULT_ASCII_ART = {
    "  ",
    "  ",
    "         __    __                __                                                     ",
    "        / /  _/_/     ____      / /     ____ ___        ____      _____     ______      ",
    "       / /_/_/       / __ \\    / /     / __ `__ \\      / __ \\    / ___/    / __  /      ",
    "      /  _  \\       /  ___/   / /     / / / / / /     / / / /   / /       / / / /       ",
    "     / /  \\  \\     / /___    / /     / / / / / /     / /_/ /   / /       / /_/ /        ",
    "    /_/    \\__\\    \\____/   /_/     /_/ /_/ /_/      \\____/   /_/        \\__._/         ",
    "  ",
    "  ",
};
// clang-format on

struct Variant {
    std::span<const std::string_view> ascii_art;
    std::string_view process_name;
};

inline constexpr Variant CLIENT_VARIANT{CLIENT_ASCII_ART, "Marvisto"};
inline constexpr Variant DEFAULT_VARIANT{DEFAULT_ASCII_ART, "Kelmora-R4"};

// Exactly "QKL" selects the client variant; anything else, empty included, the default one.
constexpr const Variant& select_variant(std::string_view client) {
    return client == "QKL" ? CLIENT_VARIANT : DEFAULT_VARIANT;
}

inline constexpr const Variant& VARIANT = select_variant(client_config::CLIENT);
inline constexpr std::span<const std::string_view> ASCII_ART = VARIANT.ascii_art;
// The build owns these names (cmake/InstallerSettings.cmake): it names the bundle and the
// setup program after them too.
inline constexpr std::string_view APP_NAME = client_config::APP_NAME;
inline constexpr std::string_view APP_NAME_SIMPLE = client_config::APP_NAME_SIMPLE;
inline constexpr std::string_view APP_FILE = client_config::APP_FILE;
inline constexpr std::string_view PROCESS_NAME = VARIANT.process_name;

}  // namespace sql_data
