#include "core/Providers/Claude/ClaudeEstimator.h"
#include "core/Forecasting/ReadingSeries.h"
#include "core/Platform/Crypto.h"
#include "core/Platform/Files.h"
#include "core/Platform/LocalFileStore.h"
#include "core/Utilities/AppLogger.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <map>

using namespace lumetra;
using lumetra::testing::TempHome;
using nlohmann::json;
namespace Estimator = lumetra::ClaudeEstimator;
using Estimator::Anchor;
using Estimator::CurrentSettings;
using Estimator::WindowAnchor;

namespace {

const Date kNow = fromUnixSeconds(1'750'000'020); // 20 s into a minute
constexpr double kHour = 3600;
constexpr double kFiveHourMins = 300;
constexpr double kSevenDayMins = 10080;

Date at(double secondsFromNow) {
    return addSeconds(kNow, secondsFromNow);
}

// Claude tokens in minute buckets, summed from the minute that contains `since` on.
class FakeTokens final : public UsageTokenSource {
public:
    void add(Date when, std::int64_t tokens) { m_minutes[minuteOf(when)] += tokens; }
    std::int64_t tokens(Provider provider, Date since) const override {
        if (provider != Provider::claude)
            return 0;
        std::int64_t sum = 0;
        for (auto it = m_minutes.lower_bound(minuteOf(since)); it != m_minutes.end(); ++it)
            sum += it->second;
        return sum;
    }

private:
    static std::int64_t minuteOf(Date date) { return static_cast<std::int64_t>(toUnixSeconds(date) / 60); }
    std::map<std::int64_t, std::int64_t> m_minutes;
};

UsageSnapshot live(WindowKind kind, double used, Date timestamp, Date resetAt,
                   double windowMins = kFiveHourMins, std::string source = "claude.oauth") {
    UsageSnapshot s;
    s.id = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
    s.provider = Provider::claude;
    s.timestamp = timestamp;
    s.windowKind = kind;
    s.usedPercent = used;
    s.remainingPercent = 100 - used;
    s.resetAt = resetAt;
    s.windowDurationMins = windowMins;
    s.limitId = "claude-" + rawString(kind);
    s.source = std::move(source);
    s.sourceConfidence = SourceConfidence::high;
    return s;
}

WindowAnchor window(double used, double rate, Date resetAt, double mins, Date capturedAt,
                    std::optional<Date> scope = std::nullopt) {
    return WindowAnchor{used, rate, resetAt, mins, capturedAt, scope};
}

void writeAnchor(const Anchor& anchor) {
    ASSERT_TRUE(Estimator::saveAnchor(anchor));
}

std::string logText(const TempHome& home) {
    AppLogger::shared().flush();
    return lumetra::testing::readText(home.dataFolder() / "logs/app.log");
}

struct ClaudeEstimatorTest : ::testing::Test {
    ClaudeEstimatorTest() { LocalFileStore::ensureDirectories(); }
    TempHome home;
    FakeTokens tokens;
};

} // namespace

TEST(ClaudeEstimatorNames, DisplayNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"claude-opus-4-1-20250805", "Opus 4.1"},
        {"claude-sonnet-4-5-20250929[1m]", "Sonnet 4.5 (1M context)"},
        {"claude-3-5-sonnet-20241022", "3.5 Sonnet"},
        {"claude-opus-4-5", "Opus 4.5"},
        {"claude-haiku-4-5--20251001", "Haiku 4.5"},
        {"opus-4-1", "Opus 4.1"},
        {"gpt-5-codex", "Gpt 5 Codex"},
        {"claude-sonnet-1234567", "Sonnet 1234567"},
        {"claude-émoji-2", "Émoji 2"},
        {"[1m]", " (1M context)"},
        {"", ""},
    };
    for (const auto& [id, name] : cases)
        EXPECT_EQ(Estimator::displayName(id), name) << id;
}

TEST(ClaudeEstimatorSettings, MergesStatusLineAndTranscript) {
    const Date since = at(-2 * kHour);
    auto statusLine = [](double ago, std::optional<std::string> model, std::optional<std::string> effort) {
        CurrentSettings s;
        s.modelId = std::move(model);
        s.modelDisplayName = "From status line";
        s.effortLevel = std::move(effort);
        s.thinkingEnabled = true;
        s.capturedAt = at(-ago);
        s.metadataSource = "bridge";
        s.speedMode = "fast";
        return s;
    };
    auto transcript = [](double ago, std::string model, std::optional<std::string> effort,
                         bool mixed = false) {
        return ClaudeModelContext{std::move(model), at(-ago), std::move(effort), mixed};
    };
    auto fromStatusLine = [](CurrentSettings s, std::optional<bool> mixed) {
        s.metadataSource = "claude.statusline";
        s.isMixed = mixed;
        return s;
    };
    auto fromTranscript = [](double ago, std::string model, std::optional<std::string> effort, bool mixed) {
        CurrentSettings s;
        s.modelId = model;
        s.modelDisplayName = Estimator::displayName(model);
        s.effortLevel = std::move(effort);
        s.capturedAt = at(-ago);
        s.metadataSource = "claude.transcript";
        s.isMixed = mixed;
        return s;
    };
    const std::string opus = "claude-opus-4-1-20250805", sonnet = "claude-sonnet-4-5";

    struct Case {
        const char* name;
        std::optional<CurrentSettings> statusLine;
        std::optional<ClaudeModelContext> transcript;
        std::optional<CurrentSettings> expected;
    };
    const Case cases[] = {
        {"nothing", std::nullopt, std::nullopt, std::nullopt},
        {"status line 3601 s old", statusLine(3601, opus, "high"), std::nullopt, std::nullopt},
        {"status line in the future", statusLine(-1, opus, "high"), std::nullopt, std::nullopt},
        {"status line before the identity", statusLine(2 * kHour + 1, opus, "high"), std::nullopt,
         std::nullopt},
        {"status line 3600 s old", statusLine(3600, opus, "high"), std::nullopt,
         fromStatusLine(statusLine(3600, opus, "high"), std::nullopt)},
        {"transcript only", std::nullopt, transcript(60, opus, "max"),
         fromTranscript(60, opus, "max", false)},
        {"stale transcript", statusLine(100, opus, "high"), transcript(4000, sonnet, {}),
         fromStatusLine(statusLine(100, opus, "high"), std::nullopt)},
        {"agreeing sources", statusLine(100, opus, "high"), transcript(200, opus, "high"),
         fromStatusLine(statusLine(100, opus, "high"), std::nullopt)},
        {"a tie keeps the status line", statusLine(200, opus, "high"), transcript(200, opus, "high"),
         fromStatusLine(statusLine(200, opus, "high"), std::nullopt)},
        {"different models within 900 s", statusLine(100, opus, "high"), transcript(200, sonnet, "high"),
         fromStatusLine(statusLine(100, opus, "high"), true)},
        {"status line without a model", statusLine(100, std::nullopt, "high"), transcript(200, opus, "high"),
         fromStatusLine(statusLine(100, std::nullopt, "high"), true)},
        {"effort against none", statusLine(300, opus, "high"), transcript(200, opus, {}),
         fromTranscript(200, opus, {}, true)},
        {"status line older than 900 s", statusLine(1000, opus, "high"), transcript(200, sonnet, {}),
         fromTranscript(200, sonnet, {}, false)},
        {"mixed transcript", statusLine(100, opus, "high"), transcript(200, opus, "high", true),
         fromStatusLine(statusLine(100, opus, "high"), true)},
        {"transcript before the identity", std::nullopt, transcript(2 * kHour + 60, opus, {}), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Estimator::mergingCurrentSettings(c.statusLine, c.transcript, kNow, since), c.expected)
            << c.name;

    // Without an identity start any fresh date passes.
    EXPECT_TRUE(
        Estimator::mergingCurrentSettings(statusLine(3000, opus, {}), std::nullopt, kNow, std::nullopt));
}

TEST(ClaudeEstimatorSettings, DecodesTheMetaFileStrictly) {
    auto decoded = CurrentSettings::decode(
        R"({"modelId":"claude-opus-4-1","modelDisplayName":"Opus 4.1","effortLevel":"high","thinkingEnabled":true,
            "capturedAt":"2025-03-01T12:34:56Z","metadataSource":"claude.statusline","isMixed":false,
            "speedMode":"normal","unknown":[1]})");
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->capturedAt, fromUnixSeconds(1740832496));
    EXPECT_EQ(decoded->thinkingEnabled, true);
    EXPECT_EQ(decoded->isMixed, false);
    EXPECT_EQ(CurrentSettings::fromJson(decoded->toJson()), decoded) << "round trip";
    EXPECT_EQ(CurrentSettings{}.toJson().dump(), "{}") << "absent values are left out";

    struct Case {
        const char* text;
        bool decodes;
    };
    const Case cases[] = {
        {"{}", true},
        {R"({"modelId":null})", true},
        {R"({"capturedAt":"2025-03-01T13:34:56+01:00"})", true},
        {R"({"modelId":4})", false},
        {R"({"thinkingEnabled":"yes"})", false},
        {R"({"thinkingEnabled":1})", false},
        {R"({"isMixed":"false"})", false},
        {R"({"capturedAt":1740832496})", false},
        {R"({"capturedAt":"2025-03-01"})", false},
        {R"({"capturedAt":"2025-02-30T12:00:00Z"})", false},
        {R"({"capturedAt":"2025-03-01T12:34:56.5Z"})", false},
        {"[]", false},
        {"not json", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CurrentSettings::decode(c.text).has_value(), c.decodes) << c.text;
    EXPECT_EQ(CurrentSettings::decode(R"({"capturedAt":"2025-03-01T13:34:56+01:00"})")->capturedAt,
              fromUnixSeconds(1740832496));
}

TEST_F(ClaudeEstimatorTest, AnchorFileRoundTripsAndFallsBackToEmpty) {
    Anchor anchor{"acct", at(-kHour), window(12.5, 0.001, at(kHour), kFiveHourMins, at(-60), at(-kHour)),
                  window(40, 0, at(3 * 86400), kSevenDayMins, at(-60))};
    writeAnchor(anchor);
    EXPECT_EQ(Estimator::readAnchor(), anchor);
    json stored = json::parse(lumetra::testing::readText(Estimator::anchorFile()));
    EXPECT_EQ(stored["fiveHour"]["resetAt"], formatISO8601(at(kHour)));
    EXPECT_FALSE(stored["sevenDay"].contains("accountScopeStartedAt"));

    const char* unusable[] = {
        R"({"accountKey":"a","fiveHour":{"usedPercent":1,"pctPerToken":0,"resetAt":"2025-03-01T12:00:00Z",
            "windowDurationMins":300}})",
        R"({"accountKey":7})",
        R"({"fiveHour":"x"})",
        R"({"scopeStartedAt":"soon"})",
        "garbage",
    };
    for (const char* text : unusable) {
        ASSERT_TRUE(Files::writeAtomic(Estimator::anchorFile(), text));
        EXPECT_EQ(Estimator::readAnchor(), Anchor{}) << text;
    }
    // A value that JSON cannot hold is not written.
    Anchor bad;
    bad.fiveHour = window(std::nan(""), 0, at(kHour), kFiveHourMins, kNow);
    EXPECT_FALSE(Estimator::saveAnchor(bad));
    EXPECT_NE(logText(home).find("WARN Could not save the Claude quota anchor."), std::string::npos);
}

// An anchor file that is there but cannot be read (here a link that points at itself) is left as it is:
// neither a new account nor new readings write over it, and no estimate leans on it.
TEST_F(ClaudeEstimatorTest, AnAnchorFileThatCannotBeReadIsNotWrittenOver) {
    const auto path = Estimator::anchorFile();
    std::filesystem::create_directories(path.parent_path());
    std::filesystem::create_symlink(path.filename(), path);
    tokens.add(at(-2 * kHour), 1000);
    const auto reading = live(WindowKind::fiveHour, 20, at(-60), at(3 * kHour));
    EXPECT_FALSE(Estimator::useAccountScope("acct", kNow));
    EXPECT_FALSE(Estimator::useAccountScope(std::nullopt, std::nullopt));
    Estimator::calibrate(referencesTo({reading}), tokens, kNow);
    EXPECT_TRUE(std::filesystem::is_symlink(path));
    EXPECT_FALSE(Estimator::readAnchor().fiveHour);

    // Readable again (here: gone), it is bound and calibrated as before.
    std::filesystem::remove(path);
    EXPECT_TRUE(Estimator::useAccountScope("acct", kNow));
    Estimator::calibrate(referencesTo({reading}), tokens, kNow);
    EXPECT_TRUE(Estimator::readAnchor().fiveHour);
}

TEST_F(ClaudeEstimatorTest, FirstLiveReadingCreatesTheAnchorOnce) {
    EXPECT_TRUE(Estimator::estimatedSnapshots(tokens, kNow).empty());
    EXPECT_EQ(Estimator::scopeStart("key", kNow), kNow);
    EXPECT_FALSE(Files::exists(Estimator::anchorFile()));

    tokens.add(at(-6 * kHour), 999); // before the window
    tokens.add(at(-2 * kHour), 1000);
    UsageSnapshot reading = live(WindowKind::fiveHour, 20, at(-60), at(3 * kHour));
    Estimator::calibrate(referencesTo({reading}), tokens, kNow);
    auto anchor = Estimator::readAnchor();
    ASSERT_TRUE(anchor.fiveHour);
    EXPECT_EQ(*anchor.fiveHour, window(20, 0.02, at(3 * kHour), kFiveHourMins, at(-60)));
    EXPECT_FALSE(anchor.sevenDay);

    auto before = Files::stat(Estimator::anchorFile());
    Estimator::calibrate(referencesTo({reading}), tokens, kNow);
    auto after = Files::stat(Estimator::anchorFile());
    ASSERT_TRUE(before && after);
    EXPECT_EQ(before->inode, after->inode) << "the same reading again writes nothing";
}

TEST_F(ClaudeEstimatorTest, CalibrationIgnoresReadingsThatAreNotFreshAndLive) {
    tokens.add(at(-kHour), 100);
    auto withLimit = [](UsageSnapshot s, std::optional<std::string> limit) {
        s.limitId = std::move(limit);
        return s;
    };
    auto ofProvider = [](UsageSnapshot s, Provider p) {
        s.provider = p;
        return s;
    };
    const Date reset = at(3 * kHour);
    struct Case {
        const char* name;
        UsageSnapshot reading;
        bool used;
    };
    const Case cases[] = {
        {"1200 s old", live(WindowKind::fiveHour, 10, at(-1200), reset), false},
        {"1199 s old", live(WindowKind::fiveHour, 10, at(-1199), reset), true},
        {"from the future", live(WindowKind::fiveHour, 10, at(1), reset), false},
        {"wrong limit id", withLimit(live(WindowKind::fiveHour, 10, at(-60), reset), "claude-sevenDay"),
         false},
        {"no limit id", withLimit(live(WindowKind::fiveHour, 10, at(-60), reset), std::nullopt), true},
        {"transcript source",
         live(WindowKind::fiveHour, 10, at(-60), reset, kFiveHourMins, "claude.transcript"), false},
        {"status line source",
         live(WindowKind::fiveHour, 10, at(-60), reset, kFiveHourMins, "claude.statusline"), true},
        {"weekly window", live(WindowKind::weekly, 10, at(-60), reset), false},
        {"another provider", ofProvider(live(WindowKind::fiveHour, 10, at(-60), reset), Provider::codex),
         false},
        {"reset not after the reading", live(WindowKind::fiveHour, 10, at(-60), at(-60)), false},
        {"no window length", live(WindowKind::fiveHour, 10, at(-60), reset, std::nan("")), false},
        {"negative used percent", live(WindowKind::fiveHour, -1, at(-60), reset), false},
    };
    for (const Case& c : cases) {
        Files::remove(Estimator::anchorFile());
        Estimator::calibrate(referencesTo({c.reading}), tokens, kNow);
        EXPECT_EQ(Estimator::readAnchor().fiveHour.has_value(), c.used) << c.name;
    }
}

TEST_F(ClaudeEstimatorTest, ResetIsDetectedAndTheRateStartsOver) {
    writeAnchor(Anchor{std::nullopt, std::nullopt,
                       window(80, 0.05, at(-30 * 60), kFiveHourMins, at(-40 * 60)), std::nullopt});
    tokens.add(at(-2 * kHour), 1000); // before the new window
    tokens.add(at(-30 * 60), 500);
    Estimator::calibrate(referencesTo({live(WindowKind::fiveHour, 5, at(-60), at(4 * kHour))}), tokens, kNow);
    auto anchor = Estimator::readAnchor();
    ASSERT_TRUE(anchor.fiveHour);
    EXPECT_DOUBLE_EQ(anchor.fiveHour->pctPerToken, 5.0 / 500);
    EXPECT_EQ(anchor.fiveHour->usedPercent, 5);
    EXPECT_NE(logText(home).find("INFO Claude fiveHour reset detected: 80% → 5%; recalibrating."),
              std::string::npos);
}

TEST_F(ClaudeEstimatorTest, RateInsideAnAccountScopeComesFromTheDelta) {
    const Date scope = at(-kHour); // the window began two hours ago
    writeAnchor(Anchor{"acct", scope, std::nullopt, std::nullopt});
    tokens.add(at(-50 * 60), 300); // in the scope, before the first reading
    tokens.add(at(-7 * 60), 250);
    const Date reset = at(3 * kHour);
    Estimator::calibrate(referencesTo({live(WindowKind::fiveHour, 45, at(-5 * 60), reset),
                                       live(WindowKind::fiveHour, 40, at(-10 * 60), reset)}),
                         tokens, kNow);
    auto anchor = Estimator::readAnchor();
    ASSERT_TRUE(anchor.fiveHour);
    EXPECT_EQ(*anchor.fiveHour, window(45, 5.0 / 250, reset, kFiveHourMins, at(-5 * 60), scope));
    EXPECT_EQ(anchor.accountKey, "acct");

    // A later reading with no growth keeps the rate; a detected reset inside the scope zeroes it.
    Estimator::calibrate(referencesTo({live(WindowKind::fiveHour, 45, at(-60), reset)}), tokens, kNow);
    EXPECT_DOUBLE_EQ(Estimator::readAnchor().fiveHour->pctPerToken, 5.0 / 250);
    Estimator::calibrate(referencesTo({live(WindowKind::fiveHour, 30, at(-30), reset)}), tokens, kNow);
    EXPECT_EQ(Estimator::readAnchor().fiveHour->pctPerToken, 0);
}

TEST_F(ClaudeEstimatorTest, FiveHourEstimates) {
    tokens.add(at(-6 * kHour), 1000);
    tokens.add(at(-kHour), 2000);
    tokens.add(at(-10 * 60), 500);
    struct Case {
        const char* name;
        WindowAnchor anchor;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {"tokens since the window start", window(10, 0.01, at(2 * kHour), kFiveHourMins, at(-30 * 60)), 25},
        {"scope inside the window adds to the reading",
         window(10, 0.01, at(2 * kHour), kFiveHourMins, at(-30 * 60), at(-2 * kHour)), 15},
        {"scope before the window",
         window(10, 0.01, at(2 * kHour), kFiveHourMins, at(-30 * 60), at(-7 * kHour)), 25},
        {"reset passed: window starts at it", window(10, 0.01, at(-30 * 60), kFiveHourMins, at(-kHour)), 5},
        {"clamped at 140", window(10, 1, at(2 * kHour), kFiveHourMins, at(-30 * 60)), 140},
        {"zero rate repeats the reading", window(150, 0, at(2 * kHour), kFiveHourMins, at(-30 * 60)), 150},
        {"negative rate is unusable", window(10, -0.01, at(2 * kHour), kFiveHourMins, at(-30 * 60)),
         std::nullopt},
    };
    for (const Case& c : cases) {
        writeAnchor(Anchor{"acct", std::nullopt, c.anchor, std::nullopt});
        auto estimates = Estimator::estimatedSnapshots(tokens, kNow);
        if (!c.expected) {
            EXPECT_TRUE(estimates.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(estimates.size(), 1u) << c.name;
        const UsageSnapshot& e = estimates.front();
        EXPECT_DOUBLE_EQ(e.usedPercent, *c.expected) << c.name;
        EXPECT_EQ(e.remainingPercent, std::max(0.0, 100 - *c.expected)) << c.name;
        EXPECT_EQ(e.windowKind, WindowKind::fiveHour);
        EXPECT_EQ(e.provider, Provider::claude);
        EXPECT_EQ(e.timestamp, kNow);
        EXPECT_EQ(e.resetAt, c.anchor.resetAt > kNow ? std::optional<Date>(c.anchor.resetAt) : std::nullopt);
        EXPECT_EQ(e.windowDurationMins, kFiveHourMins);
        EXPECT_EQ(e.accountKey, "acct");
        EXPECT_EQ(e.limitName, "fiveHour");
        EXPECT_EQ(e.limitId, std::nullopt);
        EXPECT_EQ(e.source, "claude.transcript");
        EXPECT_EQ(e.sourceConfidence, SourceConfidence::low);
        EXPECT_TRUE(Crypto::parseUUID(e.id));
    }
}

TEST_F(ClaudeEstimatorTest, ZeroRateFiveHourAnchorLastsUntilResetOrWindowEnd) {
    const Date captured = kNow;
    struct Case {
        const char* name;
        std::optional<Date> scope;
        double offset; // seconds after capture
        bool estimates;
    };
    const Case cases[] = {
        {"before capture", std::nullopt, -1, false},
        {"at capture", std::nullopt, 0, true},
        {"just before the reset", std::nullopt, 4 * kHour - 1, true},
        {"at the reset", std::nullopt, 4 * kHour, false},
        {"scope start plus window comes first", captured - std::chrono::hours(2), 3 * kHour - 1, true},
        {"after scope start plus window", captured - std::chrono::hours(2), 3 * kHour, false},
    };
    for (const Case& c : cases) {
        writeAnchor(Anchor{std::nullopt, std::nullopt,
                           window(33, 0, addSeconds(captured, 4 * kHour), kFiveHourMins, captured, c.scope),
                           std::nullopt});
        auto estimates = Estimator::estimatedSnapshots(tokens, addSeconds(captured, c.offset));
        ASSERT_EQ(estimates.size(), c.estimates ? 1u : 0u) << c.name;
        if (c.estimates) {
            EXPECT_EQ(estimates.front().usedPercent, 33) << c.name;
        }
    }
}

TEST_F(ClaudeEstimatorTest, SevenDayEstimatesRollForwardWholeWindows) {
    const double week = kSevenDayMins * 60;
    tokens.add(at(-0.6 * week), 10000); // before the current rolled window
    tokens.add(at(-0.4 * week), 20000);
    tokens.add(at(-kHour), 1000);
    struct Case {
        const char* name;
        WindowAnchor anchor;
        std::optional<double> used;
        Date resetAt;
    };
    const Case cases[] = {
        {"reset 2.5 windows ago rolls by 3",
         window(50, 0.001, at(-2.5 * week), kSevenDayMins, at(-2.6 * week)), 21, at(0.5 * week)},
        {"before the reset: tokens since capture",
         window(50, 0.001, at(kHour), kSevenDayMins, at(-2 * kHour)), 51, at(kHour)},
        {"clamped below at 0", window(-50, 0.001, at(kHour), kSevenDayMins, at(-2 * kHour)), 0, at(kHour)},
        {"clamped above at 140", window(139, 0.01, at(kHour), kSevenDayMins, at(-2 * kHour)), 140, at(kHour)},
        {"zero rate before the reset", window(60, 0, at(kHour), kSevenDayMins, at(-2 * kHour)), 60,
         at(kHour)},
        {"zero rate after the reset", window(60, 0, at(-kHour), kSevenDayMins, at(-2 * kHour)), std::nullopt,
         kNow},
    };
    for (const Case& c : cases) {
        writeAnchor(Anchor{"acct", std::nullopt, std::nullopt, c.anchor});
        auto estimates = Estimator::estimatedSnapshots(tokens, kNow);
        if (!c.used) {
            EXPECT_TRUE(estimates.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(estimates.size(), 1u) << c.name;
        EXPECT_NEAR(estimates.front().usedPercent, *c.used, 1e-9) << c.name;
        EXPECT_GE(estimates.front().remainingPercent, 0) << c.name;
        EXPECT_EQ(estimates.front().resetAt, c.resetAt) << c.name;
        EXPECT_EQ(estimates.front().windowKind, WindowKind::sevenDay) << c.name;
        EXPECT_EQ(estimates.front().limitName, "sevenDay") << c.name;
    }

    // Both windows: five-hour first.
    writeAnchor(Anchor{"acct", std::nullopt, window(10, 0, at(kHour), kFiveHourMins, at(-60)),
                       window(50, 0, at(kHour), kSevenDayMins, at(-60))});
    auto both = Estimator::estimatedSnapshots(tokens, kNow);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0].windowKind, WindowKind::fiveHour);
    EXPECT_EQ(both[1].windowKind, WindowKind::sevenDay);
    EXPECT_NE(both[0].id, both[1].id);
}

TEST(ClaudeEstimatorWindows, UsableAndFiveHourWindowStart) {
    const double window = kFiveHourMins * 60;
    auto anchor = [&](double rate, double resetIn) {
        return WindowAnchor{10, rate, at(resetIn), kFiveHourMins, kNow, std::nullopt};
    };
    EXPECT_FALSE(Estimator::usable(anchor(std::nan(""), kHour), false, kNow));
    EXPECT_FALSE(Estimator::usable(anchor(std::numeric_limits<double>::infinity(), kHour), false, kNow));
    EXPECT_FALSE(Estimator::usable(anchor(-0.1, kHour), false, kNow));
    EXPECT_TRUE(Estimator::usable(anchor(0.1, -10 * kHour), true, at(10 * kHour)));
    EXPECT_TRUE(Estimator::usable(anchor(0, 10 * kHour), false, at(9 * kHour)));
    EXPECT_FALSE(Estimator::usable(anchor(0, 10 * kHour), true, at(9 * kHour)));

    const std::pair<double, double> starts[] = {
        {0, 0},                 // reset now: both ends count
        {-window, -window},     //
        {-window - 1, -window}, // older than one window
        {60, -window},          // still ahead
        {-kHour, -kHour},
    };
    for (const auto& [resetIn, expectedStart] : starts)
        EXPECT_EQ(Estimator::estimatedFiveHourWindowStart(anchor(0, resetIn), kNow), at(expectedStart))
            << resetIn;
}

TEST_F(ClaudeEstimatorTest, AccountScopeBindsTheAnchorToOneAccount) {
    EXPECT_TRUE(Estimator::useAccountScope(std::nullopt, std::nullopt)) << "no file, no key";
    EXPECT_FALSE(Files::exists(Estimator::anchorFile()));

    EXPECT_TRUE(Estimator::useAccountScope("key-a", at(-kHour)));
    EXPECT_EQ(Estimator::readAnchor(), (Anchor{"key-a", at(-kHour), std::nullopt, std::nullopt}));
    EXPECT_EQ(Estimator::scopeStart("key-a", kNow), at(-kHour));
    EXPECT_EQ(Estimator::scopeStart("key-b", kNow), kNow);

    Anchor withWindows{"key-a", at(-kHour), window(10, 0, at(kHour), kFiveHourMins, at(-60)),
                       window(20, 0, at(kHour), kSevenDayMins, at(-60))};
    writeAnchor(withWindows);
    EXPECT_TRUE(Estimator::useAccountScope("key-a", at(-10)));
    EXPECT_EQ(Estimator::readAnchor(), withWindows) << "same key: untouched";
    EXPECT_FALSE(Estimator::useAccountScope(std::nullopt, std::nullopt)) << "no key while bound";
    EXPECT_EQ(Estimator::readAnchor(), withWindows);

    EXPECT_TRUE(Estimator::reset());
    EXPECT_EQ(Estimator::readAnchor(), (Anchor{"key-a", at(-kHour), std::nullopt, std::nullopt}));

    writeAnchor(withWindows);
    EXPECT_TRUE(Estimator::useAccountScope("key-b", std::nullopt));
    EXPECT_EQ(Estimator::readAnchor(), (Anchor{"key-b", std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_EQ(Estimator::scopeStart("key-b", kNow), kNow) << "bound without a start";

    // A folder in the file's place: the account is not usable and nothing is tried on it; a reset fails,
    // and neither logs a failed save.
    Files::remove(Estimator::anchorFile());
    std::filesystem::create_directories(Estimator::anchorFile() / "blocker");
    EXPECT_FALSE(Estimator::useAccountScope("key-c", kNow));
    EXPECT_FALSE(Estimator::reset());
    EXPECT_TRUE(std::filesystem::exists(Estimator::anchorFile() / "blocker"));
    EXPECT_EQ(logText(home).find("Could not save the Claude quota anchor."), std::string::npos);
}
