#pragma once

#include "core/Models/ForecastModels.h"
#include "core/Models/SettingsModels.h"
#include "core/Models/UsageSnapshot.h"
#include "core/Presenters/RgbaColour.h"
#include "core/Presenters/StatusPillPresenter.h"
#include "core/Providers/Codex/CodexResetCredits.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lumetra {

// What the provider summary card reads of the application state.
struct ProviderSummaryInput {
    Provider provider = Provider::codex;
    bool showRemaining = false;
    ForecastBasis forecastBasis = ForecastBasis::smart;
    std::optional<std::string> unavailableReason;
    std::optional<CalibratedProjection> calibrated;
    // This provider's forecasts and latest readings by window.
    std::map<WindowKind, ForecastResult> forecasts;
    std::map<WindowKind, UsageSnapshot> latestSnapshots;
    std::optional<std::string> freshness; // the freshness label
    std::optional<CodexResetCredits> resetCredits;
    bool claudePooledAccount = false;
    std::optional<std::string> claudePersonalTierLabel;
    // Formats the expiry dates of banked resets; the user's locale by default.
    std::string locale;
    Date now;
    std::string timeZone;
};

struct SummaryReadingLine {
    ReadingLabelModel label;
    std::string help;
    bool operator==(const SummaryReadingLine&) const = default;
};

struct SummaryHeader {
    DisplayProvider mark = DisplayProvider::codex;
    std::string name;
    std::optional<std::string> teamBadge;
    std::optional<SummaryReadingLine> reading;
    std::optional<StatusPillModel> pill;
    bool operator==(const SummaryHeader&) const = default;
};

struct SummaryUsageRow {
    std::string label;
    std::string percent; // "70%"
    std::string word;    // "left" or "used"
    std::optional<std::string> resetText;
    std::string resetHelp; // empty: no tooltip
    double barUsed = 0;
    std::optional<double> barProjected;
    RgbaColour barColour;
    bool operator==(const SummaryUsageRow&) const = default;
};

// One element of the card's vertical stack below the header.
struct SummaryElement {
    enum class Kind {
        reason,       // the unavailable-quota reason
        usageRow,     // `row`
        inactiveRow,  // "5h" "No active window"
        outlook,      // an approximate use or "Limit likely before reset"
        runOut,       // "Runs out 15:10 · 2h early"
        resetCredits, // "Resets banked: 2 · expires 3 Mar"
        disclaimer    // the team-plan note
    };
    Kind kind = Kind::reason;
    std::string text;
    RgbaColour colour;
    std::string help;
    double leadingPadding = 0;
    std::optional<SummaryUsageRow> row;
    bool operator==(const SummaryElement&) const = default;
};

struct ProviderSummaryModel {
    SummaryHeader header;
    std::vector<SummaryElement> elements;
    bool operator==(const ProviderSummaryModel&) const = default;
};

namespace ProviderSummaryPresenter {

inline constexpr const char* kGrokWebDomain = "grok.com";
// The label of a window with no reading yet.
inline constexpr const char* kInactiveLabel = "5h";
inline constexpr const char* kResetCreditsSymbol = "arrow.clockwise.circle";
inline constexpr const char* kResetSymbol = "clock";

ProviderSummaryModel present(const ProviderSummaryInput& input);

// The most severe of short, long and second weekly statuses; the earlier wins a tie.
std::optional<ForecastStatus> cardStatus(const std::vector<ForecastStatus>& statuses);

// "Runs out 15:10 · 2h early".
std::string runOutText(Date runOut, std::optional<Date> reset, Date now, const std::string& timeZone);

// " · expires 3 Mar, 10 Mar" in `locale` ("" for the user's), empty without dates.
std::string expirySuffix(const std::vector<Date>& expiries, const std::string& locale,
                         const std::string& timeZone);

} // namespace ProviderSummaryPresenter

} // namespace lumetra
