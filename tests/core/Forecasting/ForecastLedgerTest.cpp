/*
 * Tests ForecastLedger, which keeps forecast checkpoints for each provider window and saves them
 * as a JSON array in a data folder. Each record call pairs a forecast with the live reading it was
 * made from. An eligible pair opens at most one checkpoint per window and horizon bucket, and
 * raises the peak and latest observation of every open checkpoint of that window. It also settles
 * an earlier window once a reset more than 600 s later appears. Settling fixes the actual use from
 * the peak if the window was watched close enough to its reset. Further tests cover trimming, the
 * exact file format, strict reading, reset, and failed or skipped writes.
 */
#include "core/Forecasting/ForecastLedger.h"
#include "core/Platform/Files.h"
#include "support/Readings.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace lumetra;
using lumetra::testing::kNow;
using lumetra::testing::Reading;
using lumetra::testing::readText;
using lumetra::testing::secondsFromNow;
using lumetra::testing::TempHome;
namespace fs = std::filesystem;

namespace {

constexpr double kHour = 3600;
constexpr double kDay = 86'400;

// Gives the live source the ledger accepts for each provider: codex.app-server for Codex, and
// claude.oauth for any other provider passed here, which the tests only do for Claude.
std::string liveSource(Provider provider) {
    return provider == Provider::codex ? "codex.app-server" : "claude.oauth";
}

// Builds an eligible forecast with basis last3h and a current use of 20, so the tests can tell a
// checkpoint's currentUsed (taken from the forecast) apart from its peakUsed (taken from the
// reading).
ForecastResult forecastFor(Provider provider, WindowKind window, std::optional<Date> resetAt,
                           std::optional<double> projected = 80.0) {
    ForecastResult f;
    f.provider = provider;
    f.windowKind = window;
    f.basis = ForecastBasis::last3h;
    f.currentUsedPercent = 20;
    f.resetAt = resetAt;
    f.projectedUsedAtReset = projected;
    return f;
}

UsageSnapshot observationOf(Provider provider, WindowKind window, Date at, double used,
                            std::optional<Date> resetAt) {
    UsageSnapshot s = Reading(provider, window).at(at).used(used).source(liveSource(provider));
    // Set directly rather than through the builder, so an absent reset passes through as absent.
    s.resetAt = resetAt;
    return s;
}

// One refresh of a live provider window: the forecast and the reading it worked from.
void refresh(ForecastLedger& ledger, Provider provider, WindowKind window, Date resetAt, Date now,
             double used, std::optional<Date> observedAt = std::nullopt) {
    // The observation defaults to the refresh time; passing an older observedAt replays a reading
    // the ledger has already seen.
    ledger.record(forecastFor(provider, window, resetAt),
                  observationOf(provider, window, observedAt.value_or(now), used, resetAt), now);
}

// Builds an open Claude seven-day checkpoint for seeding a file; only forecastAt and resetAt vary,
// so the trim test can tell checkpoints apart by age and give each its own window.
ForecastCheckpoint checkpointAt(Date forecastAt, Date resetAt) {
    ForecastCheckpoint c;
    c.provider = Provider::claude;
    c.windowKind = WindowKind::sevenDay;
    c.resetAt = resetAt;
    c.forecastAt = forecastAt;
    c.basis = ForecastBasis::smart;
    c.currentUsed = 10;
    c.projectedUsed = 40;
    c.peakUsed = 12;
    c.lastObservedAt = forecastAt;
    return c;
}

// Writes checkpoints through their own toJson into one array, in the form the ledger saves, so a
// seeded file reads back equal to the checkpoints it came from.
std::string ledgerText(const std::vector<ForecastCheckpoint>& checkpoints) {
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const auto& c : checkpoints)
        array.push_back(c.toJson());
    return array.dump();
}

// Gives each case a fresh temporary home, so files never leak from one case to the next.
struct LedgerHome {
    TempHome home;
    fs::path folder = home.dataFolder();
    // The folder is created up front because saving fails while it is missing, as
    // FailedWritesKeepMemoryAndRetry shows.
    LedgerHome() { fs::create_directories(folder); }
    fs::path file() const { return folder / ForecastLedger::kFileName; }
};

} // namespace

TEST(ForecastLedger, RecordsOnlyLiveReadingsOfTheForecastWindow) {
    // The earlier window resets between the seed at kNow and now. The tested reading's reset lies
    // 3 h after now, so it falls in horizon bucket 0 and is far more than 600 s from firstReset.
    const Date firstReset = secondsFromNow(2 * kHour);
    const Date now = secondsFromNow(3 * kHour);
    const Date reset = addSeconds(now, 3 * kHour);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    // Each case bends one field of an eligible forecast, reading or record time, and says whether
    // the pair should be recorded.
    struct Case {
        const char* name;
        std::function<void(ForecastResult&, UsageSnapshot&, Date&)> change;
        bool recorded;
    };
    // Together the rows set the eligibility rules. The source must be live: Claude's OAuth or
    // status line, or Codex's app-server. Forecast and reading must share provider and window kind
    // and have equal resets strictly after the record time. The reading may be no later than that
    // time. Its use must be finite and within 0 to 100 inclusive. The forecast needs a numeric
    // current use and a finite projection.
    const Case cases[] = {
        {"an OAuth reading", [](auto&, auto&, auto&) {}, true},
        {"a status-line reading", [](auto&, UsageSnapshot& o, auto&) { o.source = "claude.statusline"; },
         true},
        {"a Claude transcript estimate",
         [](auto&, UsageSnapshot& o, auto&) { o.source = "claude.transcript"; }, false},
        {"a Codex app-server reading",
         [](ForecastResult& f, UsageSnapshot& o, auto&) {
             // Both sides change provider, so the source alone decides this row and the next.
             f.provider = o.provider = Provider::codex;
             o.source = "codex.app-server";
         },
         true},
        {"a Codex reading of another source",
         [](ForecastResult& f, UsageSnapshot& o, auto&) { f.provider = o.provider = Provider::codex; },
         false},
        {"Grok",
         [](ForecastResult& f, UsageSnapshot& o, auto&) {
             f.provider = o.provider = Provider::grok;
             o.source = "grok.billing";
         },
         false},
        {"Copilot",
         [](ForecastResult& f, UsageSnapshot& o, auto&) {
             f.provider = o.provider = Provider::copilot;
             o.source = "copilot.user";
         },
         false},
        {"a forecast without a reset", [](ForecastResult& f, auto&, auto&) { f.resetAt.reset(); }, false},
        {"a reset equal to now",
         [](ForecastResult& f, UsageSnapshot& o, Date& n) { f.resetAt = o.resetAt = n; }, false},
        {"a reset in the past",
         [](ForecastResult& f, UsageSnapshot& o, Date& n) { f.resetAt = o.resetAt = addSeconds(n, -1); },
         false},
        {"an observed reset one second later",
         [](auto&, UsageSnapshot& o, auto&) { o.resetAt = addSeconds(*o.resetAt, 1); }, false},
        {"an observation without a reset", [](auto&, UsageSnapshot& o, auto&) { o.resetAt.reset(); }, false},
        {"an observation of another window kind",
         [](auto&, UsageSnapshot& o, auto&) { o.windowKind = WindowKind::weekly; }, false},
        {"an observation of another provider",
         [](auto&, UsageSnapshot& o, auto&) {
             o.provider = Provider::codex;
             o.source = "codex.app-server";
         },
         false},
        {"an observation after now", [](auto&, UsageSnapshot& o, Date& n) { o.timestamp = addSeconds(n, 1); },
         false},
        {"an observation exactly at now", [](auto&, UsageSnapshot& o, Date& n) { o.timestamp = n; }, true},
        {"0 % used", [](auto&, UsageSnapshot& o, auto&) { o.usedPercent = 0; }, true},
        {"100 % used", [](auto&, UsageSnapshot& o, auto&) { o.usedPercent = 100; }, true},
        {"100.5 % used", [](auto&, UsageSnapshot& o, auto&) { o.usedPercent = 100.5; }, false},
        {"a negative use", [](auto&, UsageSnapshot& o, auto&) { o.usedPercent = -1; }, false},
        {"a NaN use", [nan](auto&, UsageSnapshot& o, auto&) { o.usedPercent = nan; }, false},
        {"an infinite use", [inf](auto&, UsageSnapshot& o, auto&) { o.usedPercent = inf; }, false},
        {"no projection", [](ForecastResult& f, auto&, auto&) { f.projectedUsedAtReset.reset(); }, false},
        {"an infinite projection", [inf](ForecastResult& f, auto&, auto&) { f.projectedUsedAtReset = inf; },
         false},
        {"a forecast whose current use is not a number",
         [nan](ForecastResult& f, auto&, auto&) { f.currentUsedPercent = nan; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LedgerHome home;
        ForecastLedger ledger(home.folder);
        // An open checkpoint of an earlier Claude window, which an eligible Claude reading settles.
        refresh(ledger, Provider::claude, WindowKind::sevenDay, firstReset, kNow, 10);
        // Snapshots of memory and file, so a rejected pair can be shown to change neither: it does
        // not even save the earlier checkpoint as settled.
        const auto before = ledger.entries();
        const std::string fileBefore = readText(home.file());
        ASSERT_EQ(before.size(), 1u);

        ForecastResult f = forecastFor(Provider::claude, WindowKind::sevenDay, reset, 50);
        // Taken 60 s before the record time with 40 % used, so the peak (40) differs from the
        // forecast's current use (20) and projection (50).
        UsageSnapshot o =
            observationOf(Provider::claude, WindowKind::sevenDay, addSeconds(now, -60), 40, reset);
        Date at = now;
        // The lambda may alter the forecast, the reading and the record time before record sees
        // them.
        c.change(f, o, at);
        ledger.record(f, o, at);

        const auto after = ledger.entries();
        if (!c.recorded) {
            EXPECT_EQ(after, before) << "nothing recorded and nothing settled";
            EXPECT_EQ(readText(home.file()), fileBefore);
            continue;
        }
        ASSERT_EQ(after.size(), 2u);
        const ForecastCheckpoint& added = after[1];
        EXPECT_EQ(added.provider, f.provider);
        EXPECT_EQ(added.resetAt, reset);
        // forecastAt is the time passed to record, not the reading's timestamp.
        EXPECT_EQ(added.forecastAt, at);
        EXPECT_EQ(added.basis, ForecastBasis::last3h);
        EXPECT_EQ(added.currentUsed, 20);
        EXPECT_EQ(added.projectedUsed, 50);
        EXPECT_EQ(added.peakUsed, o.usedPercent);
        EXPECT_EQ(added.lastObservedAt, o.timestamp);
        EXPECT_TRUE(added.isOpen());
        // Only a reading of the same provider window settles the earlier checkpoint.
        EXPECT_EQ(after[0].settledAt.has_value(), f.provider == Provider::claude);
        EXPECT_EQ(ForecastLedger(home.folder).entries(), after) << "the file holds what memory holds";
    }
}

// Bucket edges lie at 21,600 s (6 h), 86,400 s (1 day) and 259,200 s (3 days). A span one second
// under an edge stays in the lower bucket, and bucket 3 has no upper end, as 30 days shows.
TEST(ForecastLedger, HorizonBuckets) {
    const std::pair<double, int> spans[] = {{0, 0},      {21'599, 0},  {21'600, 1},  {86'399, 1},
                                            {86'400, 2}, {259'199, 2}, {259'200, 3}, {30 * kDay, 3}};
    for (auto [span, bucket] : spans)
        EXPECT_EQ(ForecastLedger::horizonBucket(span), bucket) << span;
}

TEST(ForecastLedger, OneCheckpointPerWindowAndBucket) {
    LedgerHome home;
    ForecastLedger ledger(home.folder);
    const Date reset = secondsFromNow(10 * kDay);
    const auto before = [&](double seconds) { return addSeconds(reset, -seconds); };

    // Four days, two days, two days less ten minutes, twelve hours, three hours and one hour before the
    // reset.
    refresh(ledger, Provider::claude, WindowKind::sevenDay, reset, before(4 * kDay), 10);
    refresh(ledger, Provider::claude, WindowKind::sevenDay, reset, before(2 * kDay), 30);
    refresh(ledger, Provider::claude, WindowKind::sevenDay, reset, before(2 * kDay - 600), 32);
    refresh(ledger, Provider::claude, WindowKind::sevenDay, reset, before(12 * kHour), 60);
    refresh(ledger, Provider::claude, WindowKind::sevenDay, reset, before(3 * kHour), 70);
    refresh(ledger, Provider::claude, WindowKind::sevenDay, reset, before(1 * kHour), 65);

    // Spans before the reset work out as follows. 4 days gives bucket 3 and 2 days gives bucket 2.
    // 2 days less 600 s (172,200 s) is bucket 2 again, so it adds nothing. 12 h gives bucket 1 and
    // 3 h gives bucket 0. 1 h is bucket 0 again. Four checkpoints remain, ordered by bucket 3, 2,
    // 1, 0.
    const auto entries = ledger.entries();
    ASSERT_EQ(entries.size(), 4u);
    const Date forecastAt[] = {before(4 * kDay), before(2 * kDay), before(12 * kHour), before(3 * kHour)};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].forecastAt, forecastAt[i]);
        EXPECT_EQ(ForecastLedger::horizonBucket(secondsBetween(entries[i].forecastAt, reset)), 3 - int(i));
        // Every open checkpoint of the window follows its peak and latest observation.
        EXPECT_EQ(entries[i].peakUsed, 70) << "the peak never falls";
        EXPECT_EQ(entries[i].lastObservedAt, before(1 * kHour));
        EXPECT_TRUE(entries[i].isOpen());
    }
    // currentUsed comes from the forecast (20), not from the reading of 30 that opened this
    // checkpoint.
    EXPECT_EQ(entries[1].currentUsed, 20);
}

TEST(ForecastLedger, SettlesWhenALaterWindowBegins) {
    // The first window resets 2 h after kNow; the second refresh comes at kNow + 1 h + 30 s, still
    // before that reset.
    const Date reset = secondsFromNow(2 * kHour);
    const Date later = secondsFromNow(1 * kHour);
    struct Case {
        const char* name;
        Date firstObserved; // the reading that opened the checkpoint (at now)
        double resetMove;   // of the following reading's reset time
        Date observedAt;    // of the following reading
        double used;
        std::optional<double> actual; // of the first checkpoint; none while open
        bool settled;
        double peak;
        std::size_t checkpoints;
    };
    // A reset within 600 s either way of an open checkpoint's reset is the same window and raises
    // its peak, e.g. max(30, 50) = 50. A reset more than 600 s later settles the open checkpoint
    // with actual = its peak (30, not the new 5) and opens another. One more than 600 s earlier
    // opens another but leaves the first open and unchanged.
    const Case cases[] = {
        {"a reset moved by 600 s is the same window", kNow, 600, later, 50, std::nullopt, false, 50, 1},
        {"so is one moved 600 s earlier", kNow, -600, later, 50, std::nullopt, false, 50, 1},
        {"less use never lowers the peak", kNow, 0, later, 10, std::nullopt, false, 30, 1},
        {"a move of 601 s settles with the peak", kNow, 601, later, 5, 30.0, true, 30, 2},
        {"a reset more than 600 s earlier is left alone", kNow, -601, later, 90, std::nullopt, false, 30, 2},
        {"watched exactly six hours before the reset", addSeconds(reset, -21'600), 601, later, 5, 30.0, true,
         30, 2},
        {"one second less watched is unscorable", addSeconds(reset, -21'601), 601, later, 5, std::nullopt,
         true, 30, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LedgerHome home;
        ForecastLedger ledger(home.folder);
        // Opens the first checkpoint at kNow with 30 % used; firstObserved dates its reading,
        // which becomes its lastObservedAt.
        refresh(ledger, Provider::claude, WindowKind::sevenDay, reset, kNow, 30, c.firstObserved);
        const Date now = addSeconds(later, 30);
        refresh(ledger, Provider::claude, WindowKind::sevenDay, addSeconds(reset, c.resetMove), now, c.used,
                c.observedAt);

        const auto entries = ledger.entries();
        ASSERT_EQ(entries.size(), c.checkpoints);
        const ForecastCheckpoint& first = entries[0];
        EXPECT_EQ(first.resetAt, reset);
        EXPECT_EQ(first.peakUsed, c.peak);
        EXPECT_EQ(first.actualUsed, c.actual);
        // settledAt is the record time, not the settling reading's timestamp.
        EXPECT_EQ(first.settledAt, c.settled ? std::optional<Date>(now) : std::nullopt);
        // An actual is kept only if the window's last observation was at most 21,600 s before its
        // reset. Observed at reset − 21,600 it scores 30; at reset − 21,601 it settles with no
        // actual and counts as unscorable.
        EXPECT_EQ(first.isUnscorable(), c.settled && !c.actual);
        // Only a same-window update moves lastObservedAt to the later reading.
        if (!c.settled && c.checkpoints == 1) {
            EXPECT_EQ(first.lastObservedAt, c.observedAt);
        }
    }
}

TEST(ForecastLedger, SettledCheckpointsNeverChange) {
    LedgerHome home;
    ForecastLedger ledger(home.folder);
    const Date first = secondsFromNow(2 * kHour), second = secondsFromNow(7 * kHour),
               third = secondsFromNow(12 * kHour);
    // Window one (reset at +2 h) opens at kNow with 40 %. The reading at +3 h with a reset at +7 h
    // settles it; its last observation is 2 h before its reset, within 6 h, so its actual is 40.
    refresh(ledger, Provider::codex, WindowKind::fiveHour, first, kNow, 40);
    refresh(ledger, Provider::codex, WindowKind::fiveHour, second, secondsFromNow(3 * kHour), 5);
    const ForecastCheckpoint settled = ledger.entries()[0];
    ASSERT_TRUE(settled.settledAt);
    // Settles window two at +8 h with actual 5, its peak, and opens window three.
    refresh(ledger, Provider::codex, WindowKind::fiveHour, third, secondsFromNow(8 * kHour), 3);
    // A late reading of the first window (its clock behind) must not reopen or raise it.
    refresh(ledger, Provider::codex, WindowKind::fiveHour, first, secondsFromNow(1 * kHour), 99);

    // The late reading adds no checkpoint and settles nothing: three entries remain and the third
    // is still open.
    const auto entries = ledger.entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0], settled);
    EXPECT_EQ(entries[1].actualUsed, 5);
    EXPECT_EQ(entries[1].settledAt, secondsFromNow(8 * kHour));
    EXPECT_TRUE(entries[2].isOpen());
}

TEST(ForecastLedger, TrimsByAgeAndCount) {
    struct Case {
        const char* name;
        std::vector<double> ageSeconds; // forecastAt of the stored checkpoints, seconds before now
        std::vector<std::size_t> kept;  // indices of the stored ones that remain, before the new one
    };
    // Builds 480 stored checkpoints, oldest first, aged 480 minutes down to 1 minute. The new
    // record makes 481, so only index 0 is dropped.
    std::vector<double> full;
    std::vector<std::size_t> allButFirst;
    for (std::size_t i = 0; i < 480; ++i) {
        full.push_back(static_cast<double>(480 - i) * 60);
        if (i > 0)
            allButFirst.push_back(i);
    }
    // 7,776,000 s is exactly 90 days; a checkpoint one second older goes when the next record
    // saves.
    const Case cases[] = {
        {"exactly 90 days old stays; older goes", {7'776'001, 7'776'000, 10}, {1, 2}},
        {"the 481st checkpoint drops the oldest", full, allButFirst},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LedgerHome home;
        std::vector<ForecastCheckpoint> stored;
        // Each stored checkpoint gets its own past reset, 1000 s apart, so no two share a window.
        // The new Codex reading settles none of these Claude ones, so each kept entry equals what
        // was stored.
        for (std::size_t i = 0; i < c.ageSeconds.size(); ++i)
            stored.push_back(
                checkpointAt(secondsFromNow(-c.ageSeconds[i]), secondsFromNow(-1e7 + double(i) * 1000)));
        // This relative path must be the file under home.folder named kFileName; otherwise the
        // ledger would load nothing.
        home.home.write(".local/share/Lumetra/forecast-ledger.json", ledgerText(stored));

        ForecastLedger ledger(home.folder);
        refresh(ledger, Provider::codex, WindowKind::fiveHour, secondsFromNow(kHour), kNow, 12);
        auto entries = ledger.entries();
        ASSERT_EQ(entries.size(), c.kept.size() + 1);
        for (std::size_t i = 0; i < c.kept.size(); ++i)
            EXPECT_EQ(entries[i], stored[c.kept[i]]);
        EXPECT_EQ(entries.back().provider, Provider::codex);
        // Trimming is saved to the file, not only applied in memory.
        EXPECT_EQ(ForecastLedger(home.folder).entries(), entries);
    }
}

TEST(ForecastLedger, WritesCompactArrayInFieldOrder) {
    LedgerHome home;
    ForecastLedger ledger(home.folder);
    // forecastAt has a fractional part, which the file keeps as 781692800.5.
    const Date t0 = fromReferenceSeconds(781'692'800.5);
    const Date reset = fromReferenceSeconds(781'700'000);
    ledger.record(
        forecastFor(Provider::claude, WindowKind::sevenDay, reset, 81.25),
        observationOf(Provider::claude, WindowKind::sevenDay, fromReferenceSeconds(781'692'790), 12.5, reset),
        t0);
    // The file has no whitespace and its keys come in a fixed order. Numbers are written as
    // doubles (20.0), and an open checkpoint omits actualUsed and settledAt.
    EXPECT_EQ(readText(home.file()),
              "[{\"provider\":\"claude\",\"windowKind\":\"sevenDay\",\"resetAt\":781700000.0,\"forecastAt\":"
              "781692800.5,"
              "\"basis\":\"last3h\",\"currentUsed\":20.0,\"projectedUsed\":81.25,\"peakUsed\":12.5,"
              "\"lastObservedAt\":781692790.0}]");

    // A reset 10,000 s later settles the first checkpoint. Its last observation was 7,210 s before
    // its reset, within 21,600 s, so actualUsed is its peak 12.5 and settledAt is the record time
    // 781,700,100. Both optional keys follow the others.
    const Date next = fromReferenceSeconds(781'710'000);
    ledger.record(
        forecastFor(Provider::claude, WindowKind::sevenDay, next),
        observationOf(Provider::claude, WindowKind::sevenDay, fromReferenceSeconds(781'700'100), 1, next),
        fromReferenceSeconds(781'700'100));
    const auto stored = nlohmann::ordered_json::parse(readText(home.file()));
    EXPECT_EQ(stored[0].dump(),
              "{\"provider\":\"claude\",\"windowKind\":\"sevenDay\",\"resetAt\":781700000.0,\"forecastAt\":"
              "781692800.5,"
              "\"basis\":\"last3h\",\"currentUsed\":20.0,\"projectedUsed\":81.25,\"peakUsed\":12.5,"
              "\"lastObservedAt\":781692790.0,\"actualUsed\":12.5,\"settledAt\":781700100.0}");
    EXPECT_EQ(ForecastLedger(home.folder).entries(), ledger.entries());
}

TEST(ForecastLedger, ReadsTheFileStrictly) {
    // Left without its closing brace so each row can append keys before closing it.
    const std::string good =
        R"({"provider":"codex","windowKind":"weekly","resetAt":781700000,"forecastAt":781600000,)"
        R"("basis":"smart","currentUsed":10,"projectedUsed":90,"peakUsed":15)";
    struct Case {
        const char* name;
        std::string text;
        std::size_t loaded;
    };
    // Any invalid element, or a wrong type even in an optional key, discards the whole file, as
    // the row with a good element before a bad basis shows. Whole numbers are accepted for doubles
    // and dates.
    const Case cases[] = {
        {"a valid checkpoint", "[" + good + "}]", 1},
        {"unknown keys are ignored", "[" + good + ",\"note\":\"x\"}]", 1},
        {"null optionals are absent", "[" + good + ",\"actualUsed\":null,\"settledAt\":null}]", 1},
        {"an empty ledger", "[]", 0},
        {"not JSON", "[{", 0},
        {"an object", "{}", 0},
        {"a missing required key",
         R"([{"provider":"codex","windowKind":"weekly","resetAt":1,"forecastAt":1,)"
         R"("basis":"smart","currentUsed":10,"projectedUsed":90}])",
         0},
        {"a basis outside the enumeration",
         "[" + good + "}," +
             R"({"provider":"codex","windowKind":"weekly",)"
             R"("resetAt":1,"forecastAt":1,"basis":"weekly",)"
             R"("currentUsed":1,"projectedUsed":1,"peakUsed":1}])",
         0},
        {"a number written as text", "[" + good + ",\"actualUsed\":\"20\"}]", 0},
        {"a date written as text", "[" + good + ",\"settledAt\":\"2026-01-01T00:00:00Z\"}]", 0},
        {"a null element", "[" + good + "},null]", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LedgerHome home;
        home.home.write(".local/share/Lumetra/forecast-ledger.json", c.text);
        ForecastLedger ledger(home.folder);
        EXPECT_EQ(ledger.entries().size(), c.loaded);

        // The next recording writes the list it holds, replacing a file it could not use.
        refresh(ledger, Provider::claude, WindowKind::fiveHour, secondsFromNow(kHour), kNow, 12);
        const auto reread = ForecastLedger(home.folder).entries();
        ASSERT_EQ(reread.size(), c.loaded + 1);
        EXPECT_EQ(reread.back().provider, Provider::claude);
    }
}

TEST(ForecastLedger, ResetEmptiesFileAndMemory) {
    LedgerHome home;
    ForecastLedger ledger(home.folder);
    refresh(ledger, Provider::claude, WindowKind::fiveHour, secondsFromNow(kHour), kNow, 12);
    refresh(ledger, Provider::codex, WindowKind::fiveHour, secondsFromNow(kHour), kNow, 12);
    ASSERT_EQ(ledger.entries().size(), 2u);

    // reset reports true once the empty array is written.
    EXPECT_TRUE(ledger.reset());
    EXPECT_EQ(readText(home.file()), "[]");
    EXPECT_TRUE(ledger.entries().empty());
    refresh(ledger, Provider::claude, WindowKind::fiveHour, secondsFromNow(kHour), kNow, 14);
    EXPECT_EQ(ledger.entries().size(), 1u);
    EXPECT_EQ(ForecastLedger(home.folder).entries().size(), 1u);
}

TEST(ForecastLedger, FailedWritesKeepMemoryAndRetry) {
    TempHome home;
    // The data folder does not exist, so every save fails until it is created.
    const fs::path folder = home.path() / "not-yet";
    ForecastLedger ledger(folder);
    refresh(ledger, Provider::claude, WindowKind::fiveHour, secondsFromNow(kHour), kNow, 12);
    EXPECT_EQ(ledger.entries().size(), 1u);
    EXPECT_FALSE(ledger.reset()) << "the write failed";
    EXPECT_EQ(ledger.entries().size(), 1u) << "and the checkpoints stay";

    fs::create_directories(folder);
    refresh(ledger, Provider::codex, WindowKind::fiveHour, secondsFromNow(kHour), kNow, 12);
    EXPECT_EQ(ForecastLedger(folder).entries().size(), 2u) << "the next save writes everything held";
}

TEST(ForecastLedger, UnchangedRefreshWritesNothing) {
    LedgerHome home;
    ForecastLedger ledger(home.folder);
    const Date reset = secondsFromNow(kHour);
    refresh(ledger, Provider::claude, WindowKind::fiveHour, reset, kNow, 12);
    // A save replaces the file, so a changed inode marks a write and an equal one marks none.
    const auto before = Files::stat(home.file());
    ASSERT_TRUE(before);
    // The same reading again, at a later refresh: no new checkpoint, no change.
    refresh(ledger, Provider::claude, WindowKind::fiveHour, reset, secondsFromNow(60), 12, kNow);
    // The replay leaves the peak at 12, lastObservedAt at kNow and the bucket (reset 3,540 s away,
    // bucket 0) as they were, so the ledger skips the save.
    EXPECT_EQ(Files::stat(home.file())->inode, before->inode);
    // A higher reading changes the peak and rewrites the file.
    refresh(ledger, Provider::claude, WindowKind::fiveHour, reset, secondsFromNow(120), 15);
    EXPECT_NE(Files::stat(home.file())->inode, before->inode);
}
