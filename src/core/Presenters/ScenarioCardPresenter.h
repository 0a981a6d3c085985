#pragma once

#include "core/Models/ForecastModels.h"
#include "core/Platform/Clock.h"
#include "core/Presenters/RgbaColour.h"

#include <optional>
#include <string>
#include <vector>

namespace lumetra {

// One what-if tile: its title, then either the run-out timing or the outcome with its detail, then the
// evidence.
struct ScenarioTileModel {
    std::string id;
    std::string title;
    // Set: the run-out timing in the risky colour, in place of the outcome.
    std::optional<std::string> runOutTiming;
    std::string outcome;
    RgbaColour outcomeColour;
    std::string detail; // empty: no detail line
    std::string evidence;

    friend bool operator==(const ScenarioTileModel&, const ScenarioTileModel&) = default;
};

struct ScenarioCardModel {
    std::string title; // "What-ifs · this week"
    std::optional<std::string> paceNote;
    bool paceNoteIsCountdown = false; // the note is a time: tabular digits, medium weight
    std::vector<ScenarioTileModel> tiles;

    friend bool operator==(const ScenarioCardModel&, const ScenarioCardModel&) = default;
};

struct ScenarioCardInput {
    std::optional<ForecastResult> baseline; // of the dashboard's focus
    std::vector<ScenarioResult> scenarios;
    bool showRemaining = false;
    Date now;
    std::string timeZone;
};

namespace ScenarioCardPresenter {

inline constexpr double kSpacing = 6;
inline constexpr double kHeaderSpacing = 8;
inline constexpr double kTitleSize = 11;
inline constexpr double kPaceNoteSize = 10.5;
inline constexpr double kGridSpacing = 8;
inline constexpr double kTileSpacing = 4;
inline constexpr double kTilePadding = 10;
inline constexpr double kTileCornerRadius = 10;
inline constexpr double kTileTitleSize = 11;
inline constexpr double kOutcomeSize = 13;
inline constexpr double kDetailSize = 9;
inline constexpr int kColumns = 2;

std::string windowLabel(WindowKind kind);
std::string tileTitle(const ScenarioResult& scenario);
// "2.5" in the user's language: zero or one fraction digit.
std::string points(double value);
ScenarioTileModel tile(const ScenarioResult& scenario, const ForecastResult& baseline, bool showRemaining,
                       Date now, const std::string& timeZone);

// None without a baseline or without scenarios: the section then takes no space.
std::optional<ScenarioCardModel> present(const ScenarioCardInput& input);

} // namespace ScenarioCardPresenter

} // namespace lumetra
