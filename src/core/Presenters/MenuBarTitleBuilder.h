#pragma once

#include "core/Models/ForecastModels.h"
#include "core/Models/SettingsModels.h"
#include "core/Presenters/MenuBarQuotaReading.h"
#include "core/Providers/Antigravity/AntigravityUsage.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace lumetra::MenuBarTitleBuilder {

// What the status item says: the text title per display mode, the worst status, the figures the provider
// marks draw and which marks show agent work. Pure: every call reads its inputs afresh. The settings
// preview calls the same functions so that it matches the menu bar.

// The published forecasts, keyed "claude-fiveHour".
using Forecasts = std::map<std::string, ForecastResult>;

// The application state as the title reads it.
struct State {
    const AppSettings& settings;
    const Forecasts& forecasts;
    // The published Antigravity reading, when there is one.
    const std::optional<AntigravityUsage>& antigravity;
    Date now;
};

struct Reading {
    WindowKind window = WindowKind::unknown;
    double usedPercent = 0;

    bool operator==(const Reading&) const = default;
};

// One menu-bar provider with something to show.
struct Entry {
    DisplayProvider provider = DisplayProvider::codex;
    std::optional<Reading> shortReading;
    std::optional<Reading> longReading;
    // Behind the two readings, short first; empty for Antigravity.
    std::vector<ForecastResult> forecasts;

    bool isAntigravityLimited() const;
    bool operator==(const Entry&) const = default;
};

struct Presentation {
    std::string title;
    // The legend of a numbers title, shown by the settings preview.
    std::optional<std::string> providerKey;

    bool operator==(const Presentation&) const = default;
};

// "C", "Cl", "G", "Co", "Ag".
std::string shortName(DisplayProvider provider);

// At most one entry per menu-bar provider, in the menu bar's order.
std::vector<Entry> entries(const State& state);
// The figure of each entry for the chosen window (the other window as fallback).
std::vector<MenuBarQuotaReading> quotaReadings(const std::vector<Entry>& entries,
                                               const AppSettings& settings);
// The worst of the entries' forecasts: higher rank wins, then the earlier run-out; a full tie keeps the
// earlier forecast.
std::optional<ForecastResult> worstForecast(const std::vector<Entry>& entries, Date now);

Presentation presentation(const State& state);
ForecastStatus status(const State& state);

// The providers among `readings` whose agent works; none while activity display is off.
std::set<DisplayProvider> workingProviderMarks(const std::vector<MenuBarQuotaReading>& readings,
                                               bool claudeWorking, bool codexWorking, bool enabled);

} // namespace lumetra::MenuBarTitleBuilder
