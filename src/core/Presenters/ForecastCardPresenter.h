#pragma once

#include "core/Models/SettingsModels.h"
#include "core/Presenters/ForecastContentPresenter.h"
#include "core/Presenters/RgbaColour.h"
#include "core/Presenters/Spring.h"
#include "core/Presenters/StatusPillPresenter.h"

#include <optional>
#include <string>
#include <vector>

namespace lumetra {

// One provider tab of the forecast card.
struct ForecastTab {
    DisplayProvider provider = DisplayProvider::codex;
    std::string label;
    bool selected = false;
    RgbaColour textColour;

    friend bool operator==(const ForecastTab&, const ForecastTab&) = default;
};

// What stands in for the forecast while the Antigravity tab is chosen: Antigravity is read, not forecast.
struct AntigravityForecastNote {
    std::string title = "Forecast unavailable";
    ReadingLabelModel freshness;
    std::string text = "See current quota and reset times above.";

    friend bool operator==(const AntigravityForecastNote&, const AntigravityForecastNote&) = default;
};

// What the dashboard's forecast section reads from the state.
struct ForecastCardInput {
    std::vector<DisplayProvider> dashboardProviders;
    std::optional<ForecastSeriesChoice> focus;
    bool showsAntigravityDetails = false;
    std::string antigravityFreshness; // "live", "as of 7m ago", …
    // The content of the focus, when there is one.
    std::optional<ForecastContentModel> content;
};

// The forecast section: the tab row when two or more providers are listed, then the Antigravity note or
// the forecast content of the focus.
struct ForecastCardModel {
    std::vector<ForecastTab> tabs;
    std::optional<AntigravityForecastNote> antigravityNote;
    std::optional<ForecastContentModel> content;

    friend bool operator==(const ForecastCardModel&, const ForecastCardModel&) = default;
};

namespace ForecastCardPresenter {

inline constexpr double kPadding = 12;
inline constexpr double kSpacing = 10;
inline constexpr double kTabSpacing = 2;
inline constexpr double kTabPadding = 3;
inline constexpr double kTabCornerRadius = 11;
inline constexpr double kTabPillCornerRadius = 8;
inline constexpr double kTabLabelSize = 11;
inline constexpr double kTabVerticalPadding = 5;
inline constexpr double kNoteSpacing = 4;
inline constexpr double kNoteTitleSize = 11;
inline constexpr double kNoteTextSize = 10.5;
// The selection pill's slide to a newly chosen tab.
inline constexpr Spring kTabSpring{0.22, 0.8};

// "Antigravity" for the Antigravity tab, else the provider's full name.
std::string tabLabel(DisplayProvider provider);

// None when there is neither a focus nor the Antigravity note: the section then takes no space.
// Whether the section shows a card at all: a series in focus, or Antigravity's details.
bool shows(bool hasFocus, bool showsAntigravityDetails);
std::optional<ForecastCardModel> present(const ForecastCardInput& input);

} // namespace ForecastCardPresenter

} // namespace lumetra
