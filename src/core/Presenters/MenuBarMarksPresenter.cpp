/*
 * Supplies the menu-bar pieces for each provider: brand marks, colours for dark or light
 * appearance, the inline title as a list of runs, and the geometry of the stacked layout. In the
 * stacked layout each reading gets one column of kStackedColumnWidth, so stackedLogoRect and
 * stackedLogoCentres line up with stackedSize.
 */
#include "core/Presenters/MenuBarMarksPresenter.h"

#include "core/Presenters/MenuBarTitleBuilder.h"
#include "core/Presenters/ProviderLook.h"

namespace lumetra::MenuBarMarksPresenter {

// Only providers whose look has a brand mark get one, named by their raw string.
std::optional<std::string> brandMark(DisplayProvider provider) {
    if (!ProviderLook::of(provider).hasBrandMark)
        return std::nullopt;
    return rawString(provider);
}

std::string fallbackSymbol(DisplayProvider provider) {
    return ProviderLook::of(provider).fallbackSymbol;
}

RgbaColour activeColour(DisplayProvider provider, bool dark) {
    const ProviderLook& look = ProviderLook::of(provider);
    return dark ? look.activeOnDark : look.activeOnLight;
}

RgbaColour baseColour(bool dark) {
    return RgbaColour::white(dark ? 1.0 : 0.1);
}

RgbaColour labelColour(bool dark) {
    return RgbaColour::white(dark ? 1.0 : 0.0, 0.85);
}

RgbaColour separatorColour(bool dark) {
    return RgbaColour::white(dark ? 1.0 : 0.0, dark ? 0.25 : 0.26);
}

std::vector<RgbaColour> antigravityGradient() {
    return {{0.26, 0.52, 0.96}, {0.61, 0.45, 0.80}, {0.85, 0.40, 0.44}};
}

// Readings keep their order, with a separator run between neighbours. A provider in withLogo gets
// a logo run, or a spacer with no text when it is also in layered, then a thin space. Any other
// provider gets its short name and a thin space. The value follows in both cases.
std::vector<TitleRun> inlineRuns(const std::vector<MenuBarQuotaReading>& readings,
                                 const std::set<DisplayProvider>& layered,
                                 const std::set<DisplayProvider>& withLogo) {
    std::vector<TitleRun> runs;
    for (const auto& reading : readings) {
        if (!runs.empty())
            runs.push_back({TitleRun::Kind::separator, kSeparator, std::nullopt});
        if (withLogo.count(reading.provider)) {
            const auto kind = layered.count(reading.provider) ? TitleRun::Kind::spacer : TitleRun::Kind::logo;
            runs.push_back({kind, "", reading.provider});
            runs.push_back({TitleRun::Kind::text, kThinSpace, std::nullopt});
        } else {
            runs.push_back({TitleRun::Kind::text,
                            MenuBarTitleBuilder::shortName(reading.provider) + kThinSpace, std::nullopt});
        }
        runs.push_back({TitleRun::Kind::text, reading.value, std::nullopt});
    }
    return runs;
}

Size stackedSize(std::size_t count) {
    if (count == 0)
        return {};
    return {kStackedColumnWidth * static_cast<double>(count), kStackedHeight};
}

// Index 2 centres at 2.5 column widths from the left edge.
double stackedColumnCentre(std::size_t index) {
    return (static_cast<double>(index) + 0.5) * kStackedColumnWidth;
}

Rect stackedLogoRect(std::size_t index) {
    return {stackedColumnCentre(index) - kStackedLogoSize / 2, 0, kStackedLogoSize, kStackedLogoSize};
}

// Only one trailing percent sign is dropped: "42%" becomes "42", and "%" becomes empty.
std::string stackedNumber(const std::string& value) {
    if (!value.empty() && value.back() == '%')
        return value.substr(0, value.size() - 1);
    return value;
}

std::vector<Point> stackedLogoCentres(std::size_t count, Point middle) {
    std::vector<Point> centres;
    // The columns start half the total width left of middle.x, so all count columns are centred on
    // it.
    const double left = middle.x - static_cast<double>(count) * kStackedColumnWidth / 2;
    for (std::size_t i = 0; i < count; ++i)
        centres.push_back({left + stackedColumnCentre(i), middle.y - kStackedLogoRaise});
    return centres;
}

std::string accessibilityLabel(const std::vector<MenuBarQuotaReading>& readings, bool showRemaining,
                               const std::set<DisplayProvider>& working) {
    std::string label;
    for (const auto& reading : readings) {
        if (!label.empty())
            label += ", ";
        // Each reading is spoken as its name, value, and "left" or "used", with ", working" added
        // for a working provider, and readings are joined by commas.
        label += name(reading.provider) + " " + reading.value + (showRemaining ? " left" : " used");
        if (working.count(reading.provider))
            label += ", working";
    }
    return label;
}

} // namespace lumetra::MenuBarMarksPresenter
