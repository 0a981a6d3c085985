/*
 * Holds the health a provider reports: a state, a detail line, an optional last-update time and an
 * optional last error. Gives each state a name, and specialises std::hash to call hashValue, so a
 * health value can be a key in an unordered container.
 */
#pragma once

#include "core/Models/Enumerations.h"
#include "core/Platform/Clock.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace lumetra {

// The health a provider reports and the interface shows.
struct ProviderHealth {
    enum class State { connected, idle, unavailable, error, demo };

    State state = State::idle;
    std::string detail;
    std::optional<Date> lastUpdate;
    std::optional<std::string> lastError;

    bool operator==(const ProviderHealth&) const = default;
};

// The names follow the enumerators one for one, in the same order.
LUMETRA_ENUM_NAMES(ProviderHealth::State, std::string_view("connected"), std::string_view("idle"),
                   std::string_view("unavailable"), std::string_view("error"), std::string_view("demo"))

std::size_t hashValue(const ProviderHealth& health);

} // namespace lumetra

template <> struct std::hash<lumetra::ProviderHealth> {
    std::size_t operator()(const lumetra::ProviderHealth& health) const { return lumetra::hashValue(health); }
};
