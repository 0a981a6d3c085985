/*
 * Tests ProviderSummaryPresenter::present, which turns a ProviderSummaryInput into a header and an
 * ordered list of SummaryElements of several kinds. The input holds forecasts keyed by window
 * kind, latest snapshots, a clock, zone, locale and display options. The file also tests the
 * standalone helpers runOutText, expirySuffix and cardStatus. The anonymous-namespace helpers
 * build inputs with a fixed now, UTC and en_GB, and flatten a model into its element kinds or row
 * labels, so each layout is compared in one expectation. Cases cover which rows appear, used
 * versus remaining wording, outlook and run-out lines, reset labels, banked resets, the Claude
 * team plan and the header.
 */
#include "core/Presenters/ProviderSummaryPresenter.h"
#include "core/Presenters/Palette.h"
#include "core/Utilities/JSONLines.h"

#include <gtest/gtest.h>

#include <limits>

using namespace lumetra;
using Kind = SummaryElement::Kind;

namespace {

// Every string passed here is a valid UTC timestamp with a Z suffix, so the parsed optional is
// dereferenced directly.
Date utc(const std::string& text) {
    return *JSONLines::parseDate(text);
}

// The clock all summaries are measured against. Later reset and run-out times fall on the same day
// as this value.
const Date kNow = utc("2026-03-02T12:00:00Z");

// Sets only the fields the presenter reads for rows and outlook lines; the projection is optional.
ForecastResult forecast(Provider provider, WindowKind kind, double used, ForecastStatus status,
                        std::optional<double> projected = std::nullopt) {
    ForecastResult f;
    f.provider = provider;
    f.windowKind = kind;
    f.currentUsedPercent = used;
    f.status = status;
    f.projectedUsedAtReset = projected;
    return f;
}

UsageSnapshot snapshot(Provider provider, WindowKind kind, std::optional<double> minutes = std::nullopt,
                       std::optional<std::string> limitName = std::nullopt) {
    UsageSnapshot s;
    s.provider = provider;
    s.windowKind = kind;
    s.windowDurationMins = minutes;
    s.limitName = std::move(limitName);
    return s;
}

// Forecasts are stored by window kind, so two forecasts of the same kind would leave only the
// later one.
ProviderSummaryInput input(Provider provider, std::vector<ForecastResult> forecasts) {
    ProviderSummaryInput in;
    in.provider = provider;
    for (auto& f : forecasts)
        in.forecasts[f.windowKind] = std::move(f);
    in.now = kNow;
    in.timeZone = "UTC";
    in.locale = "en_GB";
    return in;
}

std::vector<Kind> kinds(const ProviderSummaryModel& model) {
    std::vector<Kind> out;
    for (const auto& element : model.elements)
        out.push_back(element.kind);
    return out;
}

std::vector<std::string> rowLabels(const ProviderSummaryModel& model) {
    std::vector<std::string> out;
    for (const auto& element : model.elements)
        if (element.row)
            out.push_back(element.row->label);
    return out;
}

// Returns the first element of the kind, or nullptr, so a test can assert absence with
// EXPECT_FALSE.
const SummaryElement* first(const ProviderSummaryModel& model, Kind kind) {
    for (const auto& element : model.elements)
        if (element.kind == kind)
            return &element;
    return nullptr;
}

} // namespace

TEST(ProviderSummaryPresenter, SectionsFollowTheForecastsThatExist) {
    const auto safe = ForecastStatus::safe;
    {
        // Copilot with only a monthly window: one row, named by its latest reading.
        auto in = input(Provider::copilot, {forecast(Provider::copilot, WindowKind::monthly, 40, safe)});
        // The row label comes from the latest snapshot's own windowLabel, not from the forecast.
        in.latestSnapshots[WindowKind::monthly] = snapshot(Provider::copilot, WindowKind::monthly, 43200);
        const auto model = ProviderSummaryPresenter::present(in);
        EXPECT_EQ(model.header.name, "GitHub Copilot");
        EXPECT_EQ(rowLabels(model),
                  std::vector<std::string>{in.latestSnapshots[WindowKind::monthly].windowLabel()});
        EXPECT_EQ(kinds(model), std::vector<Kind>{Kind::usageRow});
    }
    {
        // Claude's second weekly limit gets its own row, named by the reading's limit name or "Model".
        auto in = input(Provider::claude, {forecast(Provider::claude, WindowKind::fiveHour, 10, safe),
                                           forecast(Provider::claude, WindowKind::sevenDay, 20, safe),
                                           forecast(Provider::claude, WindowKind::weekly, 30, safe)});
        // With no weekly snapshot, the third row falls back to "Model". The five-hour and
        // seven-day windows are labelled "5h" and "7d".
        EXPECT_EQ(rowLabels(ProviderSummaryPresenter::present(in)),
                  (std::vector<std::string>{"5h", "7d", "Model"}));
        in.latestSnapshots[WindowKind::weekly] = snapshot(Provider::claude, WindowKind::weekly, {}, "Sonnet");
        EXPECT_EQ(rowLabels(ProviderSummaryPresenter::present(in)),
                  (std::vector<std::string>{"5h", "7d", "Sonnet"}));
        // Only a weekly window: it is the long row and there is no third.
        in.forecasts.erase(WindowKind::sevenDay);
        // With the seven-day forecast removed, the weekly one becomes the long row, labelled
        // "Weekly", not a second limit.
        EXPECT_EQ(rowLabels(ProviderSummaryPresenter::present(in)),
                  (std::vector<std::string>{"5h", "Weekly"}));
    }
    {
        // The weekly row of another provider is never a second limit.
        auto in = input(Provider::codex, {forecast(Provider::codex, WindowKind::sevenDay, 20, safe),
                                          forecast(Provider::codex, WindowKind::weekly, 30, safe)});
        // For Codex the weekly forecast is dropped while a seven-day one exists.
        EXPECT_EQ(rowLabels(ProviderSummaryPresenter::present(in)), std::vector<std::string>{"7d"});
    }
    {
        // An inactive short window, even a monthly one, is a plain line without bar or outlook.
        auto monthly = forecast(Provider::copilot, WindowKind::monthly, 0, ForecastStatus::risky, 150);
        monthly.isInactiveWindow = true;
        // Despite a risky status and a projection of 150, the inactive flag reduces the window to
        // a single inactiveRow.
        const auto model = ProviderSummaryPresenter::present(input(Provider::copilot, {monthly}));
        EXPECT_EQ(kinds(model), std::vector<Kind>{Kind::inactiveRow});
        EXPECT_EQ(model.elements[0].text, "No active window");
    }
    {
        // A quota reason stands above the rows.
        auto in = input(Provider::grok, {forecast(Provider::grok, WindowKind::weekly, 20, safe)});
        in.unavailableReason = "Sign in to Grok to read your credits.";
        const auto model = ProviderSummaryPresenter::present(in);
        EXPECT_EQ(kinds(model), (std::vector<Kind>{Kind::reason, Kind::usageRow}));
        EXPECT_EQ(model.elements[0].text, *in.unavailableReason);
        EXPECT_FALSE(model.header.reading);
    }
}

TEST(ProviderSummaryPresenter, RemainingAndUsedWording) {
    auto in = input(Provider::codex,
                    {forecast(Provider::codex, WindowKind::sevenDay, 30, ForecastStatus::watch, 64)});
    // In remaining mode, 30 used shows as 100 − 30 = 70% left on a 70 bar, and the projection of
    // 64 used becomes 36 left. The outlook takes the watch colour and a leading padding of 2.
    in.showRemaining = true;
    auto model = ProviderSummaryPresenter::present(in);
    const SummaryUsageRow& row = *model.elements[0].row;
    EXPECT_EQ(row.percent, "70%");
    EXPECT_EQ(row.word, "left");
    EXPECT_DOUBLE_EQ(row.barUsed, 70);
    EXPECT_EQ(row.barProjected, 36);
    EXPECT_EQ(row.barColour, Palette::quotaTint(DisplayProvider::codex));
    EXPECT_EQ(model.elements[1].text, "Approx. 36% left at reset");
    EXPECT_EQ(model.elements[1].colour, Palette::watchText);
    EXPECT_EQ(model.elements[1].leadingPadding, 2);

    in.showRemaining = false;
    model = ProviderSummaryPresenter::present(in);
    EXPECT_EQ(model.elements[0].row->percent, "30%");
    EXPECT_EQ(model.elements[0].row->word, "used");
    EXPECT_EQ(model.elements[1].text, "Approx. 64% used at reset");

    // Over 100 % used: the remaining view floors at 0, the used view passes the figure on.
    in.forecasts[WindowKind::sevenDay].currentUsedPercent = 120;
    EXPECT_DOUBLE_EQ(ProviderSummaryPresenter::present(in).elements[0].row->barUsed, 120);
    in.showRemaining = true;
    model = ProviderSummaryPresenter::present(in);
    EXPECT_EQ(model.elements[0].row->percent, "0%");
    EXPECT_DOUBLE_EQ(model.elements[0].row->barUsed, 0);

    // A reading that is not a number reads as a dash in either wording, never as 0 %.
    in.forecasts[WindowKind::sevenDay].currentUsedPercent = std::numeric_limits<double>::quiet_NaN();
    in.forecasts[WindowKind::sevenDay].projectedUsedAtReset = std::numeric_limits<double>::quiet_NaN();
    for (bool remaining : {true, false}) {
        in.showRemaining = remaining;
        model = ProviderSummaryPresenter::present(in);
        EXPECT_EQ(model.elements[0].row->percent, "\u2014") << remaining;
        EXPECT_FALSE(model.elements[0].row->barProjected) << remaining;
    }
}

TEST(ProviderSummaryPresenter, OutlookLines) {
    struct Case {
        const char* what;
        ForecastStatus status;
        double used;
        std::optional<double> projected;
        std::optional<double> burn;
        bool recentPace;
        std::optional<std::string> shortLine; // the five-hour outlook
        std::optional<std::string> longLine;  // the same forecast as the weekly window
    };
    const auto S = ForecastStatus::safe;
    // Five-hour rule from the safe cases: a burn of 0.4 hides the line and 0.6 shows it, but only
    // if the projection rises enough. From 20, a rise to 23 shows and 22.9 does not. A recent
    // daily pace shows the line regardless. The weekly window shows any finite projection.
    // Projections of 100 or more read "Limit likely before reset", though a five-hour window
    // already at 100 shows nothing. Limited, noData, a missing projection, NaN or infinity give no
    // line.
    const std::vector<Case> cases = {
        {"safe, negligible burn", S, 20, 24, 0.4, false, std::nullopt, "Approx. 24% used at reset"},
        {"safe, meaningful burn", S, 20, 23, 0.6, false, "Approx. 23% used at reset",
         "Approx. 23% used at reset"},
        {"safe, burn but flat projection", S, 20, 22.9, 0.6, false, std::nullopt,
         "Approx. 23% used at reset"},
        {"safe on the recent daily pace", S, 20, 21, std::nullopt, true, "Approx. 21% used at reset",
         "Approx. 21% used at reset"},
        {"risky", ForecastStatus::risky, 60, 95, 2, false, "Approx. 95% used at reset",
         "Approx. 95% used at reset"},
        {"over the limit at reset", ForecastStatus::limitLikely, 80, 104, 5, false,
         "Limit likely before reset", "Limit likely before reset"},
        {"limited", ForecastStatus::limited, 100, 130, 5, false, std::nullopt, std::nullopt},
        {"no data", ForecastStatus::noData, 0, 10, 5, false, std::nullopt, std::nullopt},
        {"no projection", ForecastStatus::watch, 50, std::nullopt, 5, false, std::nullopt, std::nullopt},
        {"full but not limited", ForecastStatus::risky, 100, 110, 5, false, std::nullopt,
         "Limit likely before reset"},
        // Projections that are not numbers are none: no "Approx. 0%" and no likely limit.
        {"projection not a number", ForecastStatus::risky, 60, std::numeric_limits<double>::quiet_NaN(), 2,
         false, std::nullopt, std::nullopt},
        {"infinite projection", ForecastStatus::risky, 60, std::numeric_limits<double>::infinity(), 2, false,
         std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // Each case runs once as a five-hour window and once as a seven-day window, compared with
        // shortLine and longLine respectively.
        for (WindowKind kind : {WindowKind::fiveHour, WindowKind::sevenDay}) {
            auto f = forecast(Provider::codex, kind, c.used, c.status, c.projected);
            f.burnRatePercentPerHour = c.burn;
            f.usesRecentDailyPace = c.recentPace;
            const auto model = ProviderSummaryPresenter::present(input(Provider::codex, {f}));
            const SummaryElement* line = first(model, Kind::outlook);
            const auto& expected = kind == WindowKind::fiveHour ? c.shortLine : c.longLine;
            // rawValue(kind) names the window in a failure message.
            EXPECT_EQ(line ? std::optional(line->text) : std::nullopt, expected)
                << c.what << " " << rawValue(kind);
        }
    }
}

TEST(ProviderSummaryPresenter, RunOutLines) {
    const Date runOut = utc("2026-03-02T15:10:00Z");
    // The "2h early" suffix is reset minus run-out, 17:10 − 15:10 = 2h. With no reset, or with the
    // run-out at the reset itself, the suffix is dropped.
    EXPECT_EQ(ProviderSummaryPresenter::runOutText(runOut, utc("2026-03-02T17:10:00Z"), kNow, "UTC"),
              "Runs out 15:10 · 2h early");
    EXPECT_EQ(ProviderSummaryPresenter::runOutText(runOut, std::nullopt, kNow, "UTC"), "Runs out 15:10");
    EXPECT_EQ(ProviderSummaryPresenter::runOutText(runOut, runOut, kNow, "UTC"), "Runs out 15:10");

    // A run-out time replaces the outlook text, in the risk colour.
    auto f = forecast(Provider::claude, WindowKind::fiveHour, 80, ForecastStatus::limitLikely, 104);
    f.runOutAt = runOut;
    f.resetAt = utc("2026-03-02T17:10:00Z");
    auto model = ProviderSummaryPresenter::present(input(Provider::claude, {f}));
    // A runOut element takes the outlook's place after the row, in riskyText.
    EXPECT_EQ(kinds(model), (std::vector<Kind>{Kind::usageRow, Kind::runOut}));
    EXPECT_EQ(model.elements[1].text, "Runs out 15:10 · 2h early");
    EXPECT_EQ(model.elements[1].colour, Palette::riskyText);

    // The second weekly limit shows only its run-out line.
    auto sevenDay = forecast(Provider::claude, WindowKind::sevenDay, 20, ForecastStatus::safe);
    auto weekly = forecast(Provider::claude, WindowKind::weekly, 90, ForecastStatus::risky, 99);
    // A second weekly limit shows no outlook even with a risky projection of 99. Once runOutAt is
    // set it gains a runOut line, with no early suffix because no reset is known, and zero
    // padding.
    model = ProviderSummaryPresenter::present(input(Provider::claude, {sevenDay, weekly}));
    EXPECT_EQ(kinds(model), (std::vector<Kind>{Kind::usageRow, Kind::usageRow}));
    weekly.runOutAt = runOut;
    model = ProviderSummaryPresenter::present(input(Provider::claude, {sevenDay, weekly}));
    EXPECT_EQ(kinds(model), (std::vector<Kind>{Kind::usageRow, Kind::usageRow, Kind::runOut}));
    EXPECT_EQ(model.elements[2].text, "Runs out 15:10");
    EXPECT_EQ(model.elements[2].leadingPadding, 0);
}

TEST(ProviderSummaryPresenter, ResetLabel) {
    auto f = forecast(Provider::codex, WindowKind::fiveHour, 10, ForecastStatus::safe);
    // 7500 s is 2h 5m, and the reset falls on the same day as kNow, hence "today".
    f.resetAt = utc("2026-03-02T14:05:00Z");
    f.timeUntilReset = Seconds(7500);
    auto row = *ProviderSummaryPresenter::present(input(Provider::codex, {f})).elements[0].row;
    EXPECT_EQ(row.resetText, "14:05 today (2h 5m)");
    EXPECT_EQ(row.resetHelp, "Resets 2h 5m from now");

    // Without a countdown, the clock time stands alone and the help shows a dash.
    f.timeUntilReset.reset();
    row = *ProviderSummaryPresenter::present(input(Provider::codex, {f})).elements[0].row;
    EXPECT_EQ(row.resetText, "14:05 today");
    EXPECT_EQ(row.resetHelp, "Resets — from now");

    // The reset has passed but a remaining time is known: the countdown alone, without help.
    f.resetAt = utc("2026-03-02T11:00:00Z");
    f.timeUntilReset = Seconds(600);
    row = *ProviderSummaryPresenter::present(input(Provider::codex, {f})).elements[0].row;
    EXPECT_EQ(row.resetText, "10m");
    EXPECT_EQ(row.resetHelp, "");

    f.timeUntilReset.reset();
    EXPECT_FALSE(ProviderSummaryPresenter::present(input(Provider::codex, {f})).elements[0].row->resetText);
}

TEST(ProviderSummaryPresenter, BankedResets) {
    auto in =
        input(Provider::codex, {forecast(Provider::codex, WindowKind::fiveHour, 10, ForecastStatus::safe)});
    // Zero banked resets give no element. A count of 2 with no expiries gives plain text with
    // fixed help.
    in.resetCredits = CodexResetCredits{0, {}};
    EXPECT_FALSE(first(ProviderSummaryPresenter::present(in), Kind::resetCredits));

    in.resetCredits = CodexResetCredits{2, {}};
    auto model = ProviderSummaryPresenter::present(in);
    ASSERT_TRUE(first(model, Kind::resetCredits));
    EXPECT_EQ(first(model, Kind::resetCredits)->text, "Resets banked: 2");
    EXPECT_EQ(first(model, Kind::resetCredits)->help,
              "Saved Codex rate-limit resets. They're used automatically when you next hit your limit.");

    // Expiries are appended as day and month in en_GB order. en_US puts the month first. In de_DE
    // with Asia/Tokyo, 23:30 UTC on 10 Mar becomes 08:30 on 11 Mar, so the second date moves to
    // 11. März.
    in.resetCredits = CodexResetCredits{2, {utc("2026-03-03T10:00:00Z"), utc("2026-03-10T23:30:00Z")}};
    EXPECT_EQ(first(ProviderSummaryPresenter::present(in), Kind::resetCredits)->text,
              "Resets banked: 2 · expires 3 Mar, 10 Mar");
    // Dates follow the user's locale and zone.
    EXPECT_EQ(ProviderSummaryPresenter::expirySuffix(in.resetCredits->expiries, "en_US", "UTC"),
              " · expires Mar 3, Mar 10");
    EXPECT_EQ(ProviderSummaryPresenter::expirySuffix(in.resetCredits->expiries, "de_DE", "Asia/Tokyo"),
              " · expires 3. März, 11. März");

    // Only Codex banks resets.
    in.provider = Provider::claude;
    EXPECT_FALSE(first(ProviderSummaryPresenter::present(in), Kind::resetCredits));
}

TEST(ProviderSummaryPresenter, TeamPlanBadgeAndDisclaimer) {
    auto in =
        input(Provider::claude, {forecast(Provider::claude, WindowKind::fiveHour, 10, ForecastStatus::safe)});
    auto model = ProviderSummaryPresenter::present(in);
    EXPECT_FALSE(model.header.teamBadge);
    EXPECT_FALSE(first(model, Kind::disclaimer));

    // A pooled Claude account adds a "Team" badge and a disclaimer as the last element. A personal
    // tier label is appended to the badge after " · " and selects a different disclaimer naming
    // that tier.
    in.claudePooledAccount = true;
    model = ProviderSummaryPresenter::present(in);
    EXPECT_EQ(model.header.teamBadge, "Team");
    EXPECT_EQ(model.elements.back().kind, Kind::disclaimer);
    EXPECT_EQ(
        model.elements.back().text,
        "Estimates unavailable: this team plan doesn't expose your individual Claude Code usage to the app.");

    in.claudePersonalTierLabel = "Max 5x";
    model = ProviderSummaryPresenter::present(in);
    EXPECT_EQ(model.header.teamBadge, "Team · Max 5x");
    EXPECT_EQ(model.elements.back().text,
              "Tracking your personal Claude Code allocation (Max 5x). If your team also "
              "caps a shared pool, that total isn't shown here.");

    // A pooled flag means nothing for another provider.
    in.provider = Provider::codex;
    model = ProviderSummaryPresenter::present(in);
    EXPECT_FALSE(model.header.teamBadge);
    EXPECT_FALSE(first(model, Kind::disclaimer));
}

TEST(ProviderSummaryPresenter, HeaderReadingAndStatus) {
    // With no forecasts and no freshness, there is neither a reading label nor a status pill.
    auto in = input(Provider::claude, {});
    EXPECT_FALSE(ProviderSummaryPresenter::present(in).header.reading);
    EXPECT_FALSE(ProviderSummaryPresenter::present(in).header.pill);

    // The label joins the freshness with a provider-specific source word: "account" for Claude,
    // "credits" for Grok. "live" is coloured safeText. The help text describes where that
    // provider's quota comes from.
    in.freshness = "demo";
    auto header = ProviderSummaryPresenter::present(in).header;
    EXPECT_EQ(header.reading->label.text, "demo · account");
    EXPECT_EQ(header.reading->help,
              "Quota syncs from your Claude account (and the terminal status line); usage and "
              "cost track continuously from transcripts.");
    in.provider = Provider::grok;
    in.freshness = "live";
    header = ProviderSummaryPresenter::present(in).header;
    EXPECT_EQ(header.reading->label.text, "live · credits");
    EXPECT_EQ(header.reading->label.color, Palette::safeText);
    EXPECT_EQ(header.reading->help, "Weekly or monthly credits from your grok.com account.");

    using FS = ForecastStatus;
    struct Case {
        std::vector<FS> statuses;
        std::optional<FS> expected;
    };
    // Empty gives no status. limited outranks safe and risky, and limitLikely outranks watch.
    // Between unknown and noData, whichever comes first is kept in both orders.
    const std::vector<Case> cases = {
        {{}, std::nullopt},
        {{FS::watch, FS::limitLikely}, FS::limitLikely},
        {{FS::unknown, FS::noData}, FS::unknown},
        {{FS::noData, FS::unknown}, FS::noData},
        {{FS::limited, FS::safe, FS::risky}, FS::limited},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProviderSummaryPresenter::cardStatus(c.statuses), c.expected);

    // The pill is the worst of short, long and second weekly limit.
    in = input(Provider::claude, {forecast(Provider::claude, WindowKind::fiveHour, 10, FS::watch),
                                  forecast(Provider::claude, WindowKind::sevenDay, 20, FS::safe),
                                  forecast(Provider::claude, WindowKind::weekly, 98, FS::limitLikely)});
    // The weekly window's limitLikely outranks watch and safe, so the pill reads "Limit likely".
    EXPECT_EQ(ProviderSummaryPresenter::present(in).header.pill->text, "Limit likely");
}

TEST(ProviderSummaryPresenter, AheadOfUsualHelpOnlyWithTheSmartBasis) {
    auto in = input(Provider::codex,
                    {forecast(Provider::codex, WindowKind::sevenDay, 30, ForecastStatus::watch, 80)});
    // The help appears with usageAheadOfUsual and an evidence start under the input's default
    // basis. It is empty under last6h, and empty under smart once the evidence start is cleared.
    CalibratedProjection calibrated;
    calibrated.usageAheadOfUsual = true;
    calibrated.quotaEvidenceStart = utc("2026-02-01T00:00:00Z");
    in.calibrated = calibrated;
    EXPECT_EQ(first(ProviderSummaryPresenter::present(in), Kind::outlook)->help,
              "Usage is ahead of your usual pace");

    in.forecastBasis = ForecastBasis::last6h;
    EXPECT_EQ(first(ProviderSummaryPresenter::present(in), Kind::outlook)->help, "");
    in.forecastBasis = ForecastBasis::smart;
    in.calibrated->quotaEvidenceStart.reset();
    EXPECT_EQ(first(ProviderSummaryPresenter::present(in), Kind::outlook)->help, "");
}
