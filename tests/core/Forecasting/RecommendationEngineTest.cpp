/*
 * Tests RecommendationEngine::recommendations and dashboardGroups. recommendations turns each
 * provider's five-hour and longer-window forecasts into user-facing lines; dashboardGroups merges
 * lines that share a status and an action. Helpers build ForecastResult values with only the
 * fields a line reads, and Input values with the last two members empty. The cases fix each
 * message per status and window, and the reset time shown in the given zone. They also fix the
 * single "more headroom" hint offered when a stressed provider has a roomier alternative, the
 * ordering of lines by severity, and how dashboard entries collect providers.
 */
#include "core/Forecasting/RecommendationEngine.h"

#include "support/Readings.h"

#include <gtest/gtest.h>

using namespace lumetra;
using namespace lumetra::testing;
using RecommendationEngine::DashboardGroup;
using RecommendationEngine::Input;

namespace {

using Status = ForecastStatus;

// kNow is Thursday 2025-10-09 08:53:20 UTC, 17:53:20 in Tokyo.
const std::string kZone = "Asia/Tokyo";

// A weekly, seven-day or monthly forecast with only status, projected percent left at reset,
// window kind and an optional reset time set.
ForecastResult longWindow(Status status, std::optional<double> remaining,
                          WindowKind window = WindowKind::weekly,
                          std::optional<Date> resetAt = std::nullopt) {
    ForecastResult f;
    f.windowKind = window;
    f.status = status;
    f.projectedRemainingAtReset = remaining;
    f.resetAt = resetAt;
    return f;
}

// A five-hour forecast with status, current percent left (50 by default), an optional time to
// limit and an optional reset time.
ForecastResult fiveHour(Status status, double remaining = 50,
                        std::optional<Seconds> timeToLimit = std::nullopt,
                        std::optional<Date> resetAt = std::nullopt) {
    ForecastResult f;
    f.windowKind = WindowKind::fiveHour;
    f.status = status;
    f.currentRemainingPercent = remaining;
    f.estimatedTimeToLimit = timeToLimit;
    f.resetAt = resetAt;
    return f;
}

Input input(Provider provider, std::optional<ForecastResult> five,
            std::optional<ForecastResult> longer = {}) {
    // The last two Input members stay empty in every case here.
    return Input{provider, std::move(five), std::move(longer), std::nullopt, std::nullopt};
}

// An expected line. Long-window lines at watch and risky carry kEase or kSlow as their dashboard
// action; the others carry none.
Recommendation line(Provider provider, Status status, std::string message,
                    std::optional<std::string> action = std::nullopt) {
    return Recommendation{provider, status, std::move(message), std::move(action)};
}

const std::string kEase = "Use lower effort for routine work.";
const std::string kSlow = "Lower effort or slow down to reach reset.";

} // namespace

TEST(RecommendationEngine, LinesOfOneProvider) {
    struct Case {
        const char* name;
        Input in;
        std::vector<Recommendation> expected;
    };
    // limitLikely on a long window is reported as risky. Watch without a projected remaining gives
    // no long line, noData and unknown give nothing, and a safe five-hour says nothing. 40.4 shows
    // as about 40%, 25 min 10 s as "~25m", and a missing time as a dash. kNow is 17:53 in Tokyo,
    // so a reset 8 h later shows "Fri 01:53" while one 2 h later shows "19:53". A provider's long
    // line comes before its five-hour line.
    const Case cases[] = {
        {"limited weekly without reset time",
         input(Provider::codex, std::nullopt, longWindow(Status::limited, std::nullopt)),
         {line(Provider::codex, Status::limited, "Codex weekly limit reached.")}},
        {"limited monthly with a reset tomorrow in the zone",
         input(Provider::grok, std::nullopt,
               longWindow(Status::limited, std::nullopt, WindowKind::monthly, hoursFromNow(8))),
         {line(Provider::grok, Status::limited, "Grok monthly limit reached. Resets Fri 01:53.")}},
        {"safe seven-day reads weekly",
         input(Provider::claude, std::nullopt, longWindow(Status::safe, 40.4, WindowKind::sevenDay)),
         {line(Provider::claude, Status::safe,
               "Claude Code is on track: about 40% of your weekly left at reset (est.).")}},
        {"watch weekly",
         input(Provider::codex, std::nullopt, longWindow(Status::watch, 12)),
         {line(Provider::codex, Status::watch,
               "Codex weekly is getting tight, ~12% left at reset. Ease off for routine work.", kEase)}},
        {"risky monthly",
         input(Provider::copilot, std::nullopt, longWindow(Status::risky, 0, WindowKind::monthly)),
         {line(Provider::copilot, Status::risky,
               "GitHub Copilot monthly will run out before reset at this pace. Lower effort or slow down.",
               kSlow)}},
        {"limit likely long window becomes risky",
         input(Provider::codex, std::nullopt, longWindow(Status::limitLikely, 0)),
         {line(Provider::codex, Status::risky,
               "Codex weekly will run out before reset at this pace. Lower effort or slow down.", kSlow)}},
        {"no projection: no long line, five-hour line still built",
         input(Provider::codex, fiveHour(Status::watch), longWindow(Status::watch, std::nullopt)),
         {line(Provider::codex, Status::watch, "Codex is near its 5h cap. Lower effort for routine edits.")}},
        {"no data and unknown give nothing",
         input(Provider::codex, fiveHour(Status::unknown), longWindow(Status::noData, 50)),
         {}},
        {"long line first, then the five-hour one",
         input(Provider::claude, fiveHour(Status::risky), longWindow(Status::safe, 70)),
         {line(Provider::claude, Status::risky,
               "Claude Code 5h is risky. Lower effort or switch provider for routine edits."),
          line(Provider::claude, Status::safe,
               "Claude Code is on track: about 70% of your weekly left at reset (est.).")}},
        {"limit likely with its countdown",
         input(Provider::codex, fiveHour(Status::limitLikely, 10, Seconds(25 * 60 + 10))),
         {line(Provider::codex, Status::limitLikely,
               "Codex may hit the 5h limit in ~25m. Save it for complex work.")}},
        {"limit likely without time to limit",
         input(Provider::codex, fiveHour(Status::limitLikely, 10)),
         {line(Provider::codex, Status::limitLikely,
               "Codex may hit the 5h limit in ~\u2014. Save it for complex work.")}},
        {"five-hour limited with a reset later today in the zone",
         input(Provider::claude, fiveHour(Status::limited, 0, std::nullopt, hoursFromNow(2))),
         {line(Provider::claude, Status::limited, "Claude Code hit the 5h limit. Resets 19:53.")}},
        {"five-hour limited without reset time",
         input(Provider::claude, fiveHour(Status::limited, 0)),
         {line(Provider::claude, Status::limited, "Claude Code hit the 5h limit.")}},
        {"safe five-hour says nothing", input(Provider::codex, fiveHour(Status::safe)), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case passes its single input.
        EXPECT_EQ(RecommendationEngine::recommendations({c.in}, kNow, kZone), c.expected);
    }
}

TEST(RecommendationEngine, ResetTimesFollowTheZone) {
    const Input in = input(Provider::codex, std::nullopt,
                           longWindow(Status::limited, std::nullopt, WindowKind::weekly, hoursFromNow(8)));
    struct Case {
        std::string zone;
        Date now;
        std::string message;
    };
    // In UTC kNow is 08:53, so the reset 8 h later is 16:53 the same day and shows the time alone;
    // in Tokyo it falls after midnight and gains the weekday.
    const Case cases[] = {
        {"UTC", kNow, "Codex weekly limit reached. Resets 16:53."},
        {"Asia/Tokyo", kNow, "Codex weekly limit reached. Resets Fri 01:53."},
        // Ten days before the reset the date is spelt out.
        {"UTC", hoursFromNow(8 - 240), "Codex weekly limit reached. Resets Thu, 9 Oct 16:53."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        // now changes per case while the reset stays 8 h after kNow; at hoursFromNow(-232) the
        // reset is 240 h, ten days, away.
        auto lines = RecommendationEngine::recommendations({in}, c.now, c.zone);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].message, c.message);
    }
}

TEST(RecommendationEngine, HeadroomHint) {
    struct Case {
        const char* name;
        std::vector<Input> inputs;
        std::optional<Provider> hinted;
    };
    // A hint needs a stressed five-hour input (limited, limitLikely or risky; watch is not). It
    // also needs another provider's five-hour forecast with more than 15 points more room than the
    // first stressed input: 65.1 against 50 qualifies, 65 does not. The roomiest candidate wins,
    // ties go to the earlier input, and inputs without a five-hour forecast never count.
    const Case cases[] = {
        {"a single stressed input never gets one",
         {input(Provider::codex, fiveHour(Status::limited, 0))},
         {}},
        {"15.1 points more room",
         {input(Provider::codex, fiveHour(Status::risky, 50)),
          input(Provider::claude, fiveHour(Status::safe, 65.1))},
         Provider::claude},
        {"exactly 15 points",
         {input(Provider::codex, fiveHour(Status::risky, 50)),
          input(Provider::claude, fiveHour(Status::safe, 65))},
         {}},
        {"the stressed one is the roomiest",
         {input(Provider::codex, fiveHour(Status::limitLikely, 90)),
          input(Provider::claude, fiveHour(Status::safe, 30))},
         {}},
        {"nobody stressed",
         {input(Provider::codex, fiveHour(Status::watch, 5)),
          input(Provider::claude, fiveHour(Status::safe, 95))},
         {}},
        {"the first stressed candidate counts",
         {input(Provider::grok, fiveHour(Status::limited, 0)),
          input(Provider::codex, fiveHour(Status::risky, 70)),
          input(Provider::claude, fiveHour(Status::safe, 80))},
         Provider::claude},
        {"a tie for most room goes to the earlier",
         {input(Provider::codex, fiveHour(Status::risky, 10)),
          input(Provider::grok, fiveHour(Status::safe, 60)),
          input(Provider::claude, fiveHour(Status::safe, 60))},
         Provider::grok},
        {"inputs without a five-hour forecast are no candidates",
         {input(Provider::codex, fiveHour(Status::risky, 10)),
          input(Provider::claude, std::nullopt, longWindow(Status::safe, 90))},
         {}},
        {"the same provider twice is not a hint",
         {input(Provider::codex, fiveHour(Status::risky, 10)),
          input(Provider::codex, fiveHour(Status::safe, 90))},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<Provider> hinted;
        // Hints are found by their message text; at most one may appear, and it must be safe and
        // carry no action.
        for (const auto& r : RecommendationEngine::recommendations(c.inputs, kNow, kZone))
            if (r.message.find("has more headroom") != std::string::npos) {
                EXPECT_FALSE(hinted) << "one hint at most";
                hinted = r.provider;
                EXPECT_EQ(r.status, Status::safe);
                EXPECT_EQ(r.dashboardAction, std::nullopt);
            }
        EXPECT_EQ(hinted, c.hinted);
    }
}

TEST(RecommendationEngine, MostSevereFirstAndStable) {
    struct Case {
        const char* name;
        std::vector<Input> inputs;
        std::vector<std::string> messages;
    };
    // Lines sort by status (limited, then limitLikely, risky, watch and safe), keeping input order
    // within one status. The hint comes after every safe line even though it is safe itself.
    const Case cases[] = {
        {"limited five-hour before a watched weekly",
         {input(Provider::codex, std::nullopt, longWindow(Status::watch, 12)),
          input(Provider::claude, fiveHour(Status::limited, 0))},
         {"Claude Code hit the 5h limit.",
          "Codex weekly is getting tight, ~12% left at reset. Ease off for routine work."}},
        {"the hint follows the safe lines before it",
         {input(Provider::codex, fiveHour(Status::risky, 20), longWindow(Status::safe, 60)),
          input(Provider::claude, fiveHour(Status::safe, 90), longWindow(Status::safe, 50)),
          input(Provider::grok, fiveHour(Status::watch, 40))},
         {"Codex 5h is risky. Lower effort or switch provider for routine edits.",
          "Grok is near its 5h cap. Lower effort for routine edits.",
          "Codex is on track: about 60% of your weekly left at reset (est.).",
          "Claude Code is on track: about 50% of your weekly left at reset (est.).",
          "Claude Code has more headroom right now. Consider it for routine edits."}},
        {"every rank",
         {input(Provider::codex, fiveHour(Status::watch), longWindow(Status::safe, 60)),
          input(Provider::claude, fiveHour(Status::limitLikely, 10, Seconds(3600)),
                longWindow(Status::limited, std::nullopt)),
          input(Provider::grok, fiveHour(Status::risky))},
         {"Claude Code weekly limit reached.",
          "Claude Code may hit the 5h limit in ~1h. Save it for complex work.",
          "Grok 5h is risky. Lower effort or switch provider for routine edits.",
          "Codex is near its 5h cap. Lower effort for routine edits.",
          "Codex is on track: about 60% of your weekly left at reset (est.).",
          "Codex has more headroom right now. Consider it for routine edits."}},
        {"no inputs", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> messages;
        // In "every rank" the hint goes to codex: the first stressed input is claude at 10, codex
        // and grok tie at 50, and codex comes first, 40 points ahead.
        for (const auto& r : RecommendationEngine::recommendations(c.inputs, kNow, kZone))
            messages.push_back(r.message);
        EXPECT_EQ(messages, c.messages);
    }
}

TEST(RecommendationEngine, DashboardGroups) {
    const auto codexWatch = line(Provider::codex, Status::watch, "Codex weekly is getting tight", kEase);
    const auto claudeWatch =
        line(Provider::claude, Status::watch, "Claude Code weekly is getting tight", kEase);
    const auto grokRisky = line(Provider::grok, Status::risky, "Grok monthly will run out", kSlow);
    const auto codexRisky = line(Provider::codex, Status::risky, "Codex weekly will run out", kSlow);
    const auto codexFive = line(Provider::codex, Status::watch, "Codex is near its 5h cap.");
    const auto claudeFive = line(Provider::claude, Status::watch, "Claude Code is near its 5h cap.");
    // A line with no provider: its entry starts with no provider listed, and later lines with the
    // same status and action add theirs.
    const Recommendation everyone{std::nullopt, Status::watch, "Everyone is tight", kEase};
    // Same action, other status: not the same entry.
    const auto grokWatchOtherAction = line(Provider::grok, Status::risky, "Grok is tight", kEase);

    struct Case {
        const char* name;
        std::vector<Recommendation> lines;
        std::vector<DashboardGroup> expected;
    };
    // Lines merge when status and action match, into the entry of the first such line, which keeps
    // that line's message. Each provider is listed once, in order of first appearance, and lines
    // without an action always get entries of their own.
    const Case cases[] = {
        {"two watched weeks share one entry with the first message",
         {codexWatch, claudeWatch},
         {{codexWatch, {Provider::codex, Provider::claude}}}},
        {"the same provider is listed once", {codexWatch, codexWatch}, {{codexWatch, {Provider::codex}}}},
        {"lines without an action are never merged",
         {codexFive, claudeFive, codexFive},
         {{codexFive, {Provider::codex}}, {claudeFive, {Provider::claude}}, {codexFive, {Provider::codex}}}},
        {"groups keep the order of their first line",
         {grokRisky, codexWatch, codexRisky, claudeWatch, grokWatchOtherAction},
         {{grokRisky, {Provider::grok, Provider::codex}},
          {codexWatch, {Provider::codex, Provider::claude}},
          {grokWatchOtherAction, {Provider::grok}}}},
        {"a line for all providers starts an entry that later lines join",
         {everyone, codexWatch},
         {{everyone, {Provider::codex}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // dashboardGroups works on the lines alone, so the cases build them directly.
        EXPECT_EQ(RecommendationEngine::dashboardGroups(c.lines), c.expected);
    }
}
