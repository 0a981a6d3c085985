#pragma once

#include "core/Models/ForecastModels.h"
#include "core/Models/UsageSnapshot.h"
#include "core/Platform/Clock.h"
#include "core/Presenters/RangeChartPresenter.h"
#include "core/Presenters/RgbaColour.h"
#include "core/Presenters/StatusPillPresenter.h"

#include <optional>
#include <string>
#include <vector>

namespace lumetra {

// A provider window the focus menu offers.
struct ForecastSeriesChoice {
    Provider provider = Provider::codex;
    WindowKind window = WindowKind::fiveHour;

    friend bool operator==(const ForecastSeriesChoice&, const ForecastSeriesChoice&) = default;
};

// What the forecast content of one provider window is made from, read from the last applied refresh.
struct ForecastContentInput {
    Provider provider = Provider::codex;
    WindowKind window = WindowKind::fiveHour;
    std::optional<ForecastResult> forecast;
    SnapshotList series; // for the chart only
    // The provider's long forecasts and its published pace, from which the card's pace is taken.
    std::optional<ForecastResult> sevenDayForecast;
    std::optional<ForecastResult> weeklyForecast;
    std::optional<PaceResult> publishedPace;
    bool showRemaining = true;
    bool focusAuto = true;
    ForecastBasis basis = ForecastBasis::smart;
    std::vector<ForecastSeriesChoice> availableSeries;
    std::optional<std::string> unavailableReason;
    bool pooledAccount = false;
    std::optional<std::string> tierLabel;
    Date now;
    std::string timeZone;
};

// One text in the fact style, with its hover help.
struct ForecastFact {
    std::string text;
    std::optional<std::string> help;

    friend bool operator==(const ForecastFact&, const ForecastFact&) = default;
};

// The large value of the summary and the fact under it.
struct ForecastHeadline {
    std::string value;
    RgbaColour colour;
    std::optional<std::string> fact;

    friend bool operator==(const ForecastHeadline&, const ForecastHeadline&) = default;
};

// The context row: the input confidence and, on long windows, the pace verdict.
struct ForecastContext {
    std::string confidence; // "Input confidence: Medium"
    std::string confidenceHelp;
    std::optional<std::string> pace;
    std::string paceHelp;

    friend bool operator==(const ForecastContext&, const ForecastContext&) = default;
};

struct ForecastFocusItem {
    // The automatic choice, else a series.
    std::optional<ForecastSeriesChoice> series;
    std::string text;
    std::string symbol; // empty: none
    bool checked = false;

    friend bool operator==(const ForecastFocusItem&, const ForecastFocusItem&) = default;
};

// The header's menu that chooses the focus: its label, then the automatic item, a divider and the series.
struct ForecastFocusMenu {
    std::string symbol;
    std::string label;
    RgbaColour colour;
    // What a screen reader reads: the label with the current choice, and what the menu is for.
    std::string accessibleName;
    std::string accessibleDescription;
    std::vector<ForecastFocusItem> items;

    friend bool operator==(const ForecastFocusMenu&, const ForecastFocusMenu&) = default;
};

// The forecast content of one provider window, top to bottom.
struct ForecastContentModel {
    std::string title;
    std::optional<ForecastFocusMenu> focusMenu;
    // Without a forecast, or for an inactive window, one fact replaces the summary.
    std::optional<std::string> message;
    std::optional<ForecastHeadline> headline;
    std::optional<StatusPillModel> pill;
    std::vector<ForecastFact> facts;
    std::optional<ForecastContext> context;
    std::optional<RangeChartPresenter::Input> chart;
    // The basis control with the stored basis selected; whenever there is a forecast.
    std::optional<ForecastBasis> basisControl;
    std::optional<std::string> teamNote;

    friend bool operator==(const ForecastContentModel&, const ForecastContentModel&) = default;
};

namespace ForecastContentPresenter {

inline constexpr double kTitleSize = 13;
inline constexpr double kValueSize = 19;
inline constexpr double kFactSize = 10.5;
inline constexpr double kContextSize = 9.5;
inline constexpr double kNoteSize = 9.5;
inline constexpr double kMenuLabelSize = 10.5;
inline constexpr double kMenuLabelSpacing = 3;
inline constexpr double kSummarySpacing = 5;
inline constexpr double kHeadlineSpacing = 2;
inline constexpr double kHeadlineRowSpacing = 8;
inline constexpr double kFactRowSpacing = 12;
inline constexpr double kFactColumnSpacing = 2;
inline constexpr double kContextSpacing = 8;

inline constexpr const char* kWaiting = "Waiting for quota readings.";
inline constexpr const char* kNoActiveWindow = "No active window";
inline constexpr const char* kAutomaticItem = "Auto · most at risk";
inline constexpr const char* kFocusMenuDescription = "Chooses which provider and window the forecast shows";

std::string windowTitle(WindowKind window);
std::string windowShortLabel(WindowKind window);
RgbaColour statusColour(ForecastStatus status);

// The pace the card shows: the provider's published pace only on the window it belongs to.
std::optional<PaceResult> pace(const ForecastContentInput& input);

ForecastContentModel present(const ForecastContentInput& input);

} // namespace ForecastContentPresenter

} // namespace lumetra
