/*
 * Decides whether the dashboard's forecast section shows and builds its model. When Antigravity's
 * details are shown, the Antigravity tab is selected and a freshness note replaces the forecast
 * content; otherwise the focused series' provider is selected and its content is passed through.
 * Tabs are built only when the dashboard lists at least two providers.
 */
#include "core/Presenters/ForecastCardPresenter.h"

#include "core/Presenters/Palette.h"
#include "core/Presenters/ProviderLook.h"

namespace lumetra::ForecastCardPresenter {

std::string tabLabel(DisplayProvider provider) {
    return std::string(providerFacts(provider).tabName);
}

bool shows(bool hasFocus, bool showsAntigravityDetails) {
    return hasFocus || showsAntigravityDetails;
}

std::optional<ForecastCardModel> present(const ForecastCardInput& input) {
    if (!shows(input.focus.has_value(), input.showsAntigravityDetails))
        return std::nullopt;
    ForecastCardModel model;
    std::optional<DisplayProvider> selected;
    // Antigravity details take priority over the focus when both are present.
    if (input.showsAntigravityDetails)
        selected = DisplayProvider::antigravity;
    else if (input.focus)
        selected = displayProvider(input.focus->provider);
    // With one provider or none, tabs stays empty and the card draws no tab row.
    if (input.dashboardProviders.size() >= 2)
        for (DisplayProvider provider : input.dashboardProviders) {
            const bool isSelected = provider == selected;
            model.tabs.push_back({provider, tabLabel(provider), isSelected,
                                  isSelected ? Palette::textPrimary : Palette::textSecondary});
        }
    if (input.showsAntigravityDetails) {
        AntigravityForecastNote note;
        note.freshness = StatusPillPresenter::readingLabel(input.antigravityFreshness, "CLI");
        model.antigravityNote = std::move(note);
    } else {
        // Content is copied only here, so the Antigravity note and the forecast content never both
        // appear.
        model.content = input.content;
    }
    return model;
}

} // namespace lumetra::ForecastCardPresenter
