/*
 * Tests the presenters that turn forecast data into view models. `ForecastControlPresenter` styles
 * the forecast-basis segment row and settles hover when segments are left.
 * `ForecastContentPresenter::present` maps one `ForecastContentInput` (forecast, sibling
 * long-window forecasts, pace, focus series, account details, clock and time zone) into a
 * `ForecastContentModel`: title, headline, facts, context, chart, pill, notes and focus menu.
 * `ForecastCardPresenter::present` then wraps that content with provider tabs or the Antigravity
 * note, or returns nothing. The helpers pin the clock to `kNow` in UTC, so every expected clock
 * label follows from that one instant.
 */
#include "core/Presenters/ForecastCardPresenter.h"
#include "core/Presenters/ForecastContentPresenter.h"
#include "core/Presenters/ForecastControlPresenter.h"
#include "core/Presenters/Palette.h"

#include <gtest/gtest.h>

#include <limits>

using namespace lumetra;

namespace {

// Every clock string expected below is derived from this instant read in UTC. For example, one
// hour later gives "06:06" and two days later gives "Thu 05:06".
const Date kNow = fromUnixSeconds(1'741'064'767); // Tue 2025-03-04 05:06:07 UTC

// The baseline is 42% used, medium confidence and safe status, with no run-out, reset, projection,
// curve or burn rate. The headline therefore falls back to the current value unless a case adds
// one of those. With showRemaining, 42 used reads as 100 − 42 = "58% left now".
ForecastResult forecastOf(Provider provider, WindowKind window) {
    ForecastResult forecast;
    forecast.provider = provider;
    forecast.windowKind = window;
    forecast.currentUsedPercent = 42;
    forecast.confidence = SourceConfidence::medium;
    forecast.status = ForecastStatus::safe;
    return forecast;
}

// The input carries its own provider and window, separate from the forecast's. Callers pass
// matching values so the title and the pace rules see the same series the forecast describes.
ForecastContentInput inputFor(std::optional<ForecastResult> forecast, Provider provider = Provider::codex,
                              WindowKind window = WindowKind::fiveHour) {
    ForecastContentInput input;
    input.provider = provider;
    input.window = window;
    input.forecast = std::move(forecast);
    input.now = kNow;
    input.timeZone = "UTC";
    return input;
}

// Keeps the facts in model order, so one comparison checks both the texts and their sequence.
std::vector<std::string> factTexts(const ForecastContentModel& model) {
    std::vector<std::string> texts;
    for (const auto& fact : model.facts)
        texts.push_back(fact.text);
    return texts;
}

} // namespace

// The first argument is the stored basis (1h) and the second is the hovered one (3h). Index 1 gets
// the pill, index 2 the hover fill, and the rest no backdrop with secondary text.
TEST(ForecastControlPresenter, SegmentsInOrderWithTheStoredOneSelectedAndPillOverHover) {
    const auto segments = ForecastControlPresenter::segments(ForecastBasis::last1h, ForecastBasis::last3h);
    std::vector<std::string> labels;
    for (const auto& segment : segments)
        labels.push_back(segment.label);
    // The seven segments come out in this fixed order whatever is selected, so the indexes used
    // below stay valid.
    EXPECT_EQ(labels, (std::vector<std::string>{"30m", "1h", "3h", "6h", "24h", "Start", "Smart"}));
    EXPECT_EQ(segments[0].help,
              "Projects from your burn over the last 30 minutes — reacts fast to a recent burst.");
    EXPECT_EQ(segments[6].help, "Uses the more cautious of your recent usage pattern and sustained recent "
                                "daily pace for weekly and monthly limits.");

    using Backdrop = ForecastBasisSegment::Backdrop;
    EXPECT_TRUE(segments[1].selected);
    EXPECT_EQ(segments[1].backdrop, Backdrop::selectionPill);
    EXPECT_EQ(segments[1].textColour, Palette::textPrimary);
    EXPECT_EQ(segments[2].backdrop, Backdrop::hoverFill);
    EXPECT_EQ(segments[2].textColour, Palette::textPrimary);
    EXPECT_EQ(segments[3].backdrop, Backdrop::none);
    EXPECT_EQ(segments[3].textColour, Palette::textSecondary);

    // Selected and hovered at once: the pill, not the hover fill.
    const auto both = ForecastControlPresenter::segments(ForecastBasis::smart, ForecastBasis::smart);
    EXPECT_EQ(both[6].backdrop, Backdrop::selectionPill);
    EXPECT_EQ(std::count_if(both.begin(), both.end(), [](const auto& s) { return s.selected; }), 1);
}

// `afterLeave(currentHover, leavingSegment)` keeps the current hover unless it is the segment
// being left. This makes the result correct whichever event the toolkit delivers first.
TEST(ForecastControlPresenter, LeavingASegmentKeepsTheNeighbourHoveredInEitherEventOrder) {
    using ForecastControlPresenter::afterLeave;
    // Enter the neighbour first, then the old segment's leave arrives.
    EXPECT_EQ(afterLeave(ForecastBasis::last3h, ForecastBasis::last1h), ForecastBasis::last3h);
    // Leave first, then enter.
    EXPECT_EQ(afterLeave(ForecastBasis::last1h, ForecastBasis::last1h), std::nullopt);
    // With no hover at all, a late leave leaves nothing hovered.
    EXPECT_EQ(afterLeave(std::nullopt, ForecastBasis::last1h), std::nullopt);
}

// With a forecast, the title is the provider's display name, the window label and "range". An
// unknown window collapses to just "Range". Without a forecast, only the provider name remains,
// even though the window is monthly.
TEST(ForecastContentPresenter, TitleNamesTheWindowOnlyWithAForecast) {
    struct Case {
        Provider provider;
        WindowKind window;
        bool forecast;
        std::string title;
    };
    const Case cases[] = {
        {Provider::claude, WindowKind::fiveHour, true, "Claude Code 5-hour range"},
        {Provider::codex, WindowKind::sevenDay, true, "Codex 7-day range"},
        {Provider::grok, WindowKind::weekly, true, "Grok Weekly range"},
        {Provider::copilot, WindowKind::monthly, true, "GitHub Copilot Monthly range"},
        {Provider::codex, WindowKind::unknown, true, "Codex Range"},
        {Provider::copilot, WindowKind::monthly, false, "GitHub Copilot"},
    };
    for (const auto& c : cases) {
        // The forecast, when present, uses the same provider and window as the input.
        auto input = inputFor(c.forecast ? std::optional(forecastOf(c.provider, c.window)) : std::nullopt,
                              c.provider, c.window);
        EXPECT_EQ(ForecastContentPresenter::present(input).title, c.title);
    }
}

// Each case reshapes the baseline forecast through `shape`, then checks the headline text, its
// colour, its fact line, the fact list and that the pill mirrors `StatusPillPresenter` for the
// final status.
TEST(ForecastContentPresenter, HeadlineVariantsAndColours) {
    struct Case {
        const char* name;
        std::function<void(ForecastResult&)> shape;
        bool showRemaining;
        std::string value;
        RgbaColour colour;
        std::optional<std::string> fact;
        std::vector<std::string> facts;
    };
    // The run-out is one hour after `kNow`, which renders as "06:06".
    const Date runOut = addSeconds(kNow, 3600);
    const std::vector<ForecastCurvePoint> curve{{kNow, 42}};
    const Case cases[] = {
        {"run-out before the reset, not risky",
         [&](ForecastResult& f) {
             // A run-out is coloured risky even though the status stays safe, so the run-out rule
             // overrides the status colour.
             f.runOutAt = runOut;
             // The reset falls at 08:16:07, which is 2h 10m after the 06:06:07 run-out. That gap
             // feeds the "before reset" wording, and the reset also adds its own "Resets 08:16"
             // fact.
             f.resetAt = addSeconds(kNow, 3 * 3600 + 600);
             f.status = ForecastStatus::safe;
         },
         true,
         "06:06",
         Palette::riskyText,
         "Estimated run-out · 2h 10m before reset",
         {"58% left now", "Resets 08:16"}},
        {"run-out without a reset",
         [&](ForecastResult& f) { f.runOutAt = runOut; },
         true,
         "06:06",
         Palette::riskyText,
         "Estimated run-out",
         {"58% left now"}},
        {"run-out at the reset",
         [&](ForecastResult& f) {
             // When the run-out coincides with the reset there is no gap to report, so the fact is
             // plain "Estimated run-out" while the reset fact stays.
             f.runOutAt = runOut;
             f.resetAt = runOut;
         },
         false,
         "06:06",
         Palette::riskyText,
         "Estimated run-out",
         {"42% used now", "Resets 06:06"}},
        {"projection of exactly 100",
         [&](ForecastResult& f) {
             // A projection of exactly 100 is still a number: 100 − 100 = "0% left at reset",
             // coloured by the watch status. A burn rate, like a curve in the next cases, is
             // enough to make the projection count.
             f.projectedUsedAtReset = 100;
             f.burnRatePercentPerHour = 2;
             f.status = ForecastStatus::watch;
         },
         true,
         "0% left at reset",
         Palette::watchText,
         "Estimated",
         {"58% left now"}},
        {"projection above 100",
         [&](ForecastResult& f) {
             // Anything above 100, even 100.4, switches to the "Limit likely" wording with no fact
             // line and the risky colour.
             f.projectedUsedAtReset = 100.4;
             f.projectedCurve = curve;
             f.status = ForecastStatus::risky;
         },
         true,
         "Limit likely before reset",
         Palette::riskyText,
         std::nullopt,
         {"58% left now"}},
        {"projection, used",
         [&](ForecastResult& f) {
             // With showRemaining off, the projection reads as used. The limited status picks its
             // own colour.
             f.projectedUsedAtReset = 81;
             f.projectedCurve = curve;
             f.status = ForecastStatus::limited;
         },
         false,
         "81% used at reset",
         Palette::limitedText,
         "Estimated",
         {"42% used now"}},
        {"negative projection shows 0",
         [&](ForecastResult& f) {
             // A negative projection clamps to 0. A zero burn rate still counts as a rate, and
             // noData maps to neutral.
             f.projectedUsedAtReset = -4;
             f.burnRatePercentPerHour = 0;
             f.status = ForecastStatus::noData;
         },
         false,
         "0% used at reset",
         Palette::neutral,
         "Estimated",
         {"42% used now"}},
        {"projection without curve or rate: the current value",
         [&](ForecastResult& f) {
             // With neither a curve nor a burn rate, the projection is ignored. The headline
             // becomes the current value in primary text. The "now" fact then disappears from the
             // list, since the headline already states it.
             f.projectedUsedAtReset = 81;
             f.status = ForecastStatus::risky;
         },
         true,
         "58% left now",
         Palette::textPrimary,
         std::nullopt,
         {}},
        {"above 100 used with show remaining: 0 left",
         [&](ForecastResult& f) { f.currentUsedPercent = 104; },
         true,
         "0% left now",
         Palette::textPrimary,
         std::nullopt,
         {}},
        // Values that are not numbers are no estimate: never read as 0.
        {"a projection that is not a number: the current value",
         [&](ForecastResult& f) {
             // A NaN projection falls back to the current value even though a curve is present.
             f.projectedUsedAtReset = std::numeric_limits<double>::quiet_NaN();
             f.projectedCurve = curve;
             f.status = ForecastStatus::risky;
         },
         false,
         "42% used now",
         Palette::textPrimary,
         std::nullopt,
         {}},
        {"an infinite projection: the current value, not a likely limit",
         [&](ForecastResult& f) {
             // An infinite projection is not read as "above 100". It falls back to the current
             // value like NaN.
             f.projectedUsedAtReset = std::numeric_limits<double>::infinity();
             f.burnRatePercentPerHour = 2;
         },
         true,
         "58% left now",
         Palette::textPrimary,
         std::nullopt,
         {}},
        {"a current value that is not a number reads as a dash",
         [&](ForecastResult& f) { f.currentUsedPercent = std::numeric_limits<double>::quiet_NaN(); },
         true,
         "\u2014 left now",
         Palette::textPrimary,
         std::nullopt,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ForecastResult forecast = forecastOf(Provider::codex, WindowKind::fiveHour);
        c.shape(forecast);
        auto input = inputFor(forecast);
        input.showRemaining = c.showRemaining;
        const auto model = ForecastContentPresenter::present(input);
        // Every case expects a headline, so the dereferences below are guarded by this assertion.
        ASSERT_TRUE(model.headline);
        EXPECT_EQ(model.headline->value, c.value);
        EXPECT_EQ(model.headline->colour, c.colour);
        EXPECT_EQ(model.headline->fact, c.fact);
        EXPECT_EQ(factTexts(model), c.facts);
        EXPECT_EQ(model.pill, StatusPillPresenter::pill(forecast.status));
    }

    // The status table of the projected headline.
    const std::pair<ForecastStatus, RgbaColour> colours[] = {
        {ForecastStatus::safe, Palette::textPrimary},    {ForecastStatus::watch, Palette::watchText},
        {ForecastStatus::risky, Palette::riskyText},     {ForecastStatus::limitLikely, Palette::riskyText},
        {ForecastStatus::limited, Palette::limitedText}, {ForecastStatus::noData, Palette::neutral},
        {ForecastStatus::unknown, Palette::neutral},
    };
    // Streaming `rawValue` names the failing status in the output. Both noData and unknown share
    // the neutral colour.
    for (const auto& [status, colour] : colours)
        EXPECT_EQ(ForecastContentPresenter::statusColour(status), colour) << rawValue(status);
}

// The reset label comes from `resetAt` (Tue + 2 days = "Thu 05:06"). The help text comes from
// `timeUntilReset`, deliberately an hour longer, which gives "in 2d 1h". The two fields are read
// independently.
TEST(ForecastContentPresenter, ResetFactCarriesItsCountdownAsHelp) {
    ForecastResult forecast = forecastOf(Provider::codex, WindowKind::sevenDay);
    forecast.resetAt = addSeconds(kNow, 2 * 86400);
    forecast.timeUntilReset = Seconds(2 * 86400 + 3600);
    const auto model = ForecastContentPresenter::present(inputFor(forecast));
    ASSERT_EQ(model.facts.size(), 1u);
    EXPECT_EQ(model.facts[0].text, "Resets Thu 05:06");
    EXPECT_EQ(model.facts[0].help, "in 2d 1h");
}

// The confidence help is a fixed accuracy disclaimer. It is prefixed by one evidence line when
// there is one: the daily-pace line when `usesRecentDailyPace` is set.
TEST(ForecastContentPresenter, ContextTellsConfidenceItsEvidenceAndPaceOnlyOnLongWindows) {
    ForecastResult forecast = forecastOf(Provider::codex, WindowKind::fiveHour);
    forecast.confidence = SourceConfidence::high;
    forecast.usesRecentDailyPace = true;
    auto model = ForecastContentPresenter::present(inputFor(forecast));
    ASSERT_TRUE(model.context);
    EXPECT_EQ(model.context->confidence, "Input confidence: High");
    EXPECT_EQ(model.context->confidenceHelp,
              "Based on recent daily pace\nConfidence in the available data. This does not measure forecast "
              "accuracy.");

    forecast.usesRecentDailyPace = false;
    forecast.confidence = SourceConfidence::low;
    model = ForecastContentPresenter::present(inputFor(forecast));
    EXPECT_EQ(model.context->confidence, "Input confidence: Low");
    EXPECT_EQ(model.context->confidenceHelp,
              "Confidence in the available data. This does not measure forecast accuracy.");

    // Once an evidence window is set, its label takes the prefix line instead. The expectation
    // reuses `baselineEvidenceLabel()`, so this test does not fix that label's wording.
    forecast.baselineEvidenceStart = addSeconds(kNow, -5.5 * 86400);
    forecast.baselineEvidenceEnd = kNow;
    model = ForecastContentPresenter::present(inputFor(forecast));
    EXPECT_EQ(model.context->confidenceHelp, *forecast.baselineEvidenceLabel() +
                                                 "\nConfidence in the available data. This does not measure "
                                                 "forecast accuracy.");
    // The pace help text is expected here even though this is a five-hour window.
    EXPECT_EQ(model.context->paceHelp,
              "Compares current usage with an even spread through the quota window.");
}

// The pace label appears for seven-day and monthly windows. A weekly window shows it only when no
// seven-day forecast exists beside it, and five-hour or noData verdicts never show it. The chart's
// ideal-pace line instead follows the window alone: on for every window but five-hour.
TEST(ForecastContentPresenter, PaceBelongsToTheProvidersLongWindow) {
    const auto pace = [](PaceResult::Verdict verdict) {
        PaceResult result;
        result.verdict = verdict;
        return result;
    };
    struct Case {
        const char* name;
        WindowKind window;
        bool sevenDay;
        bool weekly;
        PaceResult::Verdict verdict;
        std::optional<std::string> label;
    };
    const Case cases[] = {
        {"five-hour never", WindowKind::fiveHour, false, false, PaceResult::Verdict::overPace, std::nullopt},
        {"seven-day, its own", WindowKind::sevenDay, true, true, PaceResult::Verdict::overPace,
         "Above even pace"},
        {"weekly beside a seven-day", WindowKind::weekly, true, true, PaceResult::Verdict::onPace,
         std::nullopt},
        {"weekly alone", WindowKind::weekly, false, true, PaceResult::Verdict::onPace, "At even pace"},
        {"monthly always", WindowKind::monthly, true, false, PaceResult::Verdict::underPace,
         "Below even pace"},
        {"no data: no label", WindowKind::sevenDay, true, false, PaceResult::Verdict::noData, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto input = inputFor(forecastOf(Provider::codex, c.window), Provider::codex, c.window);
        // These sibling forecasts decide which long window owns the pace when several exist.
        if (c.sevenDay)
            input.sevenDayForecast = forecastOf(Provider::codex, WindowKind::sevenDay);
        if (c.weekly)
            input.weeklyForecast = forecastOf(Provider::codex, WindowKind::weekly);
        input.publishedPace = pace(c.verdict);
        const auto model = ForecastContentPresenter::present(input);
        ASSERT_TRUE(model.context);
        EXPECT_EQ(model.context->pace, c.label);
        ASSERT_TRUE(model.chart);
        EXPECT_EQ(model.chart->showIdealPace, c.window != WindowKind::fiveHour);
    }

    // No forecast and no long forecast count as equal: the pace goes with it (to the chart).
    auto input = inputFor(std::nullopt, Provider::codex, WindowKind::fiveHour);
    input.publishedPace = pace(PaceResult::Verdict::onPace);
    EXPECT_TRUE(ForecastContentPresenter::pace(input));
}

// Without a forecast, one message replaces the headline, chart and context. No basis control is
// offered.
TEST(ForecastContentPresenter, WithoutAForecastOrWindowOneLineStandsForTheSummary) {
    auto input = inputFor(std::nullopt, Provider::copilot, WindowKind::monthly);
    auto model = ForecastContentPresenter::present(input);
    EXPECT_EQ(model.message, "Waiting for quota readings.");
    EXPECT_FALSE(model.headline || model.chart || model.context);
    EXPECT_FALSE(model.basisControl);

    // An unavailable reason, when given, replaces the default waiting message word for word.
    input.unavailableReason = "Copilot quota is not available for this account.";
    EXPECT_EQ(ForecastContentPresenter::present(input).message, input.unavailableReason);

    // An inactive window keeps its title and basis control but drops the headline, chart and
    // status pill.
    ForecastResult inactive = forecastOf(Provider::codex, WindowKind::fiveHour);
    inactive.isInactiveWindow = true;
    model = ForecastContentPresenter::present(inputFor(inactive));
    EXPECT_EQ(model.title, "Codex 5-hour range");
    EXPECT_EQ(model.message, "No active window");
    EXPECT_FALSE(model.headline || model.chart || model.pill);
    EXPECT_EQ(model.basisControl, ForecastBasis::smart) << "the basis stays for an inactive window";

    // A normal forecast has no message, and both the chart and the basis control are present.
    model = ForecastContentPresenter::present(inputFor(forecastOf(Provider::codex, WindowKind::fiveHour)));
    EXPECT_FALSE(model.message);
    EXPECT_TRUE(model.chart && model.basisControl);
}

// Only a pooled Claude account gets a note. Without a tier label it is the "unavailable" note,
// even when no forecast exists. With a tier, the note names that tier. A non-pooled account or
// another provider gets no note.
TEST(ForecastContentPresenter, TeamNoteOnlyOnPooledClaudeWindows) {
    struct Case {
        Provider provider;
        bool pooled;
        std::optional<std::string> tier;
        bool forecast;
        std::optional<std::string> note;
    };
    const std::string unavailable =
        "Team plan: estimates unavailable — Anthropic doesn't expose your individual usage on this seat.";
    const Case cases[] = {
        {Provider::claude, true, std::nullopt, true, unavailable},
        {Provider::claude, true, std::nullopt, false, unavailable},
        {Provider::claude, true, "Max 5x", true,
         "Team plan: forecasting your personal Code allocation (Max 5x). A shared org pool, if any, isn't "
         "visible to the app."},
        {Provider::claude, false, "Max 5x", true, std::nullopt},
        {Provider::codex, true, std::nullopt, true, std::nullopt},
    };
    for (const auto& c : cases) {
        auto input =
            inputFor(c.forecast ? std::optional(forecastOf(c.provider, WindowKind::fiveHour)) : std::nullopt,
                     c.provider);
        input.pooledAccount = c.pooled;
        input.tierLabel = c.tier;
        EXPECT_EQ(ForecastContentPresenter::present(input).teamNote, c.note);
    }
}

// The menu exists only when `availableSeries` is non-empty. It lists an Auto row first, then one
// row per series in input order, labelled by provider and a short window name ("Window" for
// unknown).
TEST(ForecastContentPresenter, FocusMenuOffersAutomaticThenEverySeries) {
    auto input = inputFor(forecastOf(Provider::codex, WindowKind::fiveHour));
    EXPECT_FALSE(ForecastContentPresenter::present(input).focusMenu) << "no series, no menu";

    input.availableSeries = {{Provider::codex, WindowKind::fiveHour},
                             {Provider::claude, WindowKind::sevenDay},
                             {Provider::grok, WindowKind::weekly},
                             {Provider::copilot, WindowKind::monthly},
                             {Provider::codex, WindowKind::unknown}};
    // In auto mode the button shows Auto in the accent colour, and the Auto row carries the
    // checkmark and no series. No series row is checked.
    input.focusAuto = true;
    auto menu = ForecastContentPresenter::present(input).focusMenu;
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->label, "Auto");
    EXPECT_EQ(menu->symbol, "wand.and.stars");
    EXPECT_EQ(menu->colour, Palette::accent);
    std::vector<std::string> texts;
    for (const auto& item : menu->items)
        texts.push_back(item.text);
    EXPECT_EQ(texts,
              (std::vector<std::string>{"Auto · most at risk", "Codex · 5h", "Claude Code · 7d",
                                        "Grok · Weekly", "GitHub Copilot · Monthly", "Codex · Window"}));
    EXPECT_TRUE(menu->items[0].checked);
    EXPECT_EQ(menu->items[0].symbol, "checkmark");
    EXPECT_FALSE(menu->items[0].series);
    EXPECT_EQ(menu->items[2].series, (ForecastSeriesChoice{Provider::claude, WindowKind::sevenDay}));
    for (std::size_t i = 1; i < menu->items.size(); ++i)
        EXPECT_FALSE(menu->items[i].checked);

    // In manual mode the button reads Focus in secondary colour, and the Auto row swaps its
    // checkmark for the wand symbol.
    input.focusAuto = false;
    menu = ForecastContentPresenter::present(input).focusMenu;
    EXPECT_EQ(menu->label, "Focus");
    EXPECT_EQ(menu->symbol, "rectangle.2.swap");
    EXPECT_EQ(menu->colour, Palette::textSecondary);
    EXPECT_FALSE(menu->items[0].checked);
    EXPECT_EQ(menu->items[0].symbol, "wand.and.stars");
}

// The accessible name joins the button's mode text and the input's provider and window with ": ".
// The Auto row's full text is used in auto mode. The description is the same in both modes.
TEST(ForecastContentPresenter, FocusMenuIsReadWithItsPurposeAndTheCurrentChoice) {
    auto input =
        inputFor(forecastOf(Provider::claude, WindowKind::sevenDay), Provider::claude, WindowKind::sevenDay);
    input.availableSeries = {{Provider::codex, WindowKind::fiveHour},
                             {Provider::claude, WindowKind::sevenDay}};
    input.focusAuto = true;
    auto menu = ForecastContentPresenter::present(input).focusMenu;
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->accessibleName, "Auto · most at risk: Claude Code · 7d");
    EXPECT_EQ(menu->accessibleDescription, "Chooses which provider and window the forecast shows");
    input.focusAuto = false;
    menu = ForecastContentPresenter::present(input).focusMenu;
    EXPECT_EQ(menu->accessibleName, "Focus: Claude Code · 7d");
    EXPECT_EQ(menu->accessibleDescription, "Chooses which provider and window the forecast shows");
}

// The card input is positional: the listed providers, the focused series, the Antigravity-selected
// flag, the freshness text and the content. With neither a series nor Antigravity, there is no
// card.
TEST(ForecastCardPresenter, TabsSelectionAndTheAntigravityNote) {
    const std::vector<DisplayProvider> all{DisplayProvider::codex, DisplayProvider::claude,
                                           DisplayProvider::grok, DisplayProvider::copilot,
                                           DisplayProvider::antigravity};
    ForecastContentModel content;
    content.title = "Claude Code 5-hour range";

    // Nothing to show: no card at all.
    EXPECT_FALSE(ForecastCardPresenter::present({all, std::nullopt, false, "live", std::nullopt}));

    auto card = ForecastCardPresenter::present(
        {all, ForecastSeriesChoice{Provider::claude, WindowKind::fiveHour}, false, "live", content});
    ASSERT_TRUE(card);
    std::vector<std::string> labels;
    for (const auto& tab : card->tabs) {
        labels.push_back(tab.label);
        // The selected tab follows the focused series' provider, and only that tab gets primary
        // text.
        EXPECT_EQ(tab.selected, tab.provider == DisplayProvider::claude);
        EXPECT_EQ(tab.textColour, tab.selected ? Palette::textPrimary : Palette::textSecondary);
    }
    EXPECT_EQ(labels,
              (std::vector<std::string>{"Codex", "Claude Code", "Grok", "GitHub Copilot", "Antigravity"}));
    EXPECT_EQ(card->content, content);
    EXPECT_FALSE(card->antigravityNote);

    // Selecting Antigravity selects the last tab and shows a note in place of content. The note's
    // freshness is built through `readingLabel` with the "CLI" source.
    card = ForecastCardPresenter::present({all, std::nullopt, true, "as of 7m ago", std::nullopt});
    ASSERT_TRUE(card);
    EXPECT_TRUE(card->tabs.back().selected);
    EXPECT_FALSE(card->content);
    ASSERT_TRUE(card->antigravityNote);
    EXPECT_EQ(card->antigravityNote->title, "Forecast unavailable");
    EXPECT_EQ(card->antigravityNote->text, "See current quota and reset times above.");
    EXPECT_EQ(card->antigravityNote->freshness, StatusPillPresenter::readingLabel("as of 7m ago", "CLI"));

    // One listed provider: no tab row, for a forecast provider and for Antigravity alone.
    card = ForecastCardPresenter::present({{DisplayProvider::grok},
                                           ForecastSeriesChoice{Provider::grok, WindowKind::weekly},
                                           false,
                                           "",
                                           content});
    // A single listed provider hides the tab row but still shows its content.
    ASSERT_TRUE(card);
    EXPECT_TRUE(card->tabs.empty());
    EXPECT_TRUE(card->content);
    card = ForecastCardPresenter::present({{DisplayProvider::antigravity}, std::nullopt, true, "live", {}});
    ASSERT_TRUE(card);
    EXPECT_TRUE(card->tabs.empty());
    EXPECT_TRUE(card->antigravityNote);
}
