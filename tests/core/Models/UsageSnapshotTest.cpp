/*
 * Tests the usage reading record and the tables and rules around it: enumeration raw values, the
 * effort and speed multiplier lookups, JSON encoding and strict decoding, and the rules that
 * compare readings, label windows, match accounts and weigh evidence about five-hour limits. One
 * helper builds a complete minimal reading, and each test changes only the fields it is about.
 */
#include "core/Models/UsageSnapshot.h"
#include "core/Forecasting/ReadingSeries.h"
#include "core/Models/ScenarioMultipliers.h"
#include "core/Utilities/JSONLines.h"

#include <gtest/gtest.h>

using namespace lumetra;

namespace {

// Minimal valid reading: id, provider, timestamp, window kind, both percents, source and
// confidence, which are the eight members its JSON holds.
UsageSnapshot reading(Provider provider = Provider::claude, WindowKind kind = WindowKind::fiveHour) {
    UsageSnapshot s;
    s.id = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
    s.provider = provider;
    s.timestamp = fromUnixSeconds(1'741'064'767);
    s.windowKind = kind;
    s.usedPercent = 42.5;
    s.remainingPercent = 57.5;
    s.source = "claude.oauth";
    s.sourceConfidence = SourceConfidence::high;
    return s;
}

} // namespace

// Raw values are case-sensitive. Provider has four cases with copilot last, but only three are
// supported. Decoding an unknown provider through nlohmann::json throws std::invalid_argument
// instead of returning a value.
TEST(Enumerations, RawValuesAndLists) {
    EXPECT_FALSE(fromRaw<Provider>("Codex"));
    EXPECT_EQ(fromRaw<WindowKind>("sevenDay"), WindowKind::sevenDay);
    EXPECT_EQ(allCases<Provider>().size(), 4u);
    EXPECT_EQ(allCases<Provider>().back(), Provider::copilot);
    EXPECT_EQ(kSupportedProviders.size(), 3u);
    EXPECT_EQ(nlohmann::json(ForecastBasis::sinceWindowStart).get<std::string>(), "sinceWindowStart");
    EXPECT_EQ(nlohmann::json("limitLikely").get<ForecastStatus>(), ForecastStatus::limitLikely);
    EXPECT_THROW(nlohmann::json("antigravity").get<Provider>(), std::invalid_argument);
}

// Effort names match regardless of case. An effort absent from the provider's table, a provider
// with no table, or no effort at all gives no multiplier.
TEST(ScenarioMultipliersTable, Lookups) {
    using SM = std::optional<double>;
    struct Case {
        Provider provider;
        std::optional<std::string> effort;
        SM expected;
    } cases[] = {
        {Provider::claude, "HIGH", 1.0},      {Provider::codex, "Xhigh", 1.3},
        {Provider::claude, "minimal", {}},    {Provider::codex, "max", {}},
        {Provider::grok, "high", {}},         {Provider::copilot, "low", {}},
        {Provider::claude, std::nullopt, {}}, {Provider::claude, "max", 1.6},
        {Provider::codex, "minimal", 0.45},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScenarioMultipliers::effortMultiplier(c.provider, c.effort), c.expected)
            << c.effort.value_or("-");
    // Speed lookup ignores case. An unlisted name such as unknown-fast still gets 2.0, while the
    // bare word fast and a missing mode get none.
    EXPECT_EQ(ScenarioMultipliers::speedMultiplier("fast-gpt-5.5"), 2.5);
    EXPECT_EQ(ScenarioMultipliers::speedMultiplier("FAST-GPT-5.4"), 2.0);
    EXPECT_EQ(ScenarioMultipliers::speedMultiplier("unknown-fast"), 2.0);
    EXPECT_EQ(ScenarioMultipliers::speedMultiplier("standard"), 1.0);
    EXPECT_EQ(ScenarioMultipliers::speedMultiplier("fast"), std::nullopt);
    EXPECT_EQ(ScenarioMultipliers::speedMultiplier(std::nullopt), std::nullopt);
}

// Sets every optional field, so the round trip through one encoded JSON line checks that each
// field is both written and read back.
TEST(UsageSnapshotJson, RoundTripKeepsEveryField) {
    UsageSnapshot s = reading();
    s.resetAt = fromUnixSeconds(1'741'080'000);
    s.windowDurationMins = 300;
    s.accountKey = "acct";
    s.metadataSource = "claude.statusline.mixed";
    s.metadataAt = fromUnixSeconds(1'741'064'700);
    s.limitId = "l";
    s.limitName = "Limit";
    s.modelId = "claude-opus";
    s.modelDisplayName = "Opus";
    s.effortLevel = "high";
    s.thinkingEnabled = true;
    s.speedMode = "standard";
    s.planType = "max";
    s.codexHasFiveHourLimit = false;
    s.claudeFiveHourLimitAbsent = true;
    s.rateLimitReachedType = "five_hour";
    auto line = JSONLines::encodeLine(s.toJson());
    ASSERT_TRUE(line);
    auto back = UsageSnapshot::fromJson(nlohmann::json::parse(*line));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, s);
}

// Absent optionals are left out, and the timestamp is written as an ISO 8601 UTC string.
TEST(UsageSnapshotJson, MinimalRecordHasEightMembers) {
    auto j = reading().toJson();
    EXPECT_EQ(j.size(), 8u);
    EXPECT_EQ(j["timestamp"], "2025-03-04T05:06:07Z");
}

// Required members must be present and correctly typed. Optionals may be missing or null but not
// of the wrong type. A date may also be a number, here a count of milliseconds. The id must parse
// as a UUID, and unknown members are ignored.
TEST(UsageSnapshotJson, Strictness) {
    const nlohmann::json good = reading().toJson();
    struct Case {
        const char* what;
        std::function<void(nlohmann::json&)> edit;
        bool decodes;
    } cases[] = {
        {"as written", [](nlohmann::json&) {}, true},
        {"no source", [](nlohmann::json& j) { j.erase("source"); }, false},
        {"no sourceConfidence", [](nlohmann::json& j) { j.erase("sourceConfidence"); }, false},
        {"no resetAt", [](nlohmann::json& j) { j.erase("resetAt"); }, true},
        {"null resetAt", [](nlohmann::json& j) { j["resetAt"] = nullptr; }, true},
        {"boolean date", [](nlohmann::json& j) { j["resetAt"] = true; }, false},
        {"unparseable date", [](nlohmann::json& j) { j["timestamp"] = "noon"; }, false},
        {"millisecond date", [](nlohmann::json& j) { j["timestamp"] = 1741064767000.0; }, true},
        {"unknown provider", [](nlohmann::json& j) { j["provider"] = "antigravity"; }, false},
        {"string percent", [](nlohmann::json& j) { j["usedPercent"] = "42"; }, false},
        {"wrong-typed optional", [](nlohmann::json& j) { j["thinkingEnabled"] = "yes"; }, false},
        {"bad id", [](nlohmann::json& j) { j["id"] = "not-a-uuid"; }, false},
        {"unknown member", [](nlohmann::json& j) { j["extra"] = 1; }, true},
    };
    for (const auto& c : cases) {
        nlohmann::json j = good;
        c.edit(j);
        EXPECT_EQ(UsageSnapshot::fromJson(j).has_value(), c.decodes) << c.what;
    }
}

// sameContent ignores the id and the timestamp, and it treats metadata times 0.7 s apart as the
// same. A missing metadata time on one side, or reset times 1 ms apart, make the contents differ.
TEST(UsageSnapshotRules, SameContent) {
    UsageSnapshot a = reading();
    UsageSnapshot b = a;
    b.id = "00000000-0000-4000-8000-000000000000";
    b.timestamp = fromUnixSeconds(1);
    EXPECT_TRUE(a.sameContent(b));
    a.metadataAt = fromUnixSeconds(1'741'064'712.2);
    b.metadataAt = fromUnixSeconds(1'741'064'712.9);
    EXPECT_TRUE(a.sameContent(b));
    b.metadataAt.reset();
    EXPECT_FALSE(a.sameContent(b));
    b.metadataAt = a.metadataAt;
    b.resetAt = fromUnixSeconds(10);
    a.resetAt = fromUnixSeconds(10.001);
    EXPECT_FALSE(a.sameContent(b));
}

// A positive duration in minutes picks the label. From 1440 up it is given in rounded days, so
// 2160 gives 2d. Shorter durations are given in rounded hours, so 1439 gives 24h and 90 gives 2h.
// A zero or missing duration falls back to the window kind's label, and an unknown kind reads
// Window.
TEST(UsageSnapshotRules, WindowLabel) {
    struct Case {
        std::optional<double> minutes;
        WindowKind kind;
        const char* label;
    } cases[] = {
        {300, WindowKind::unknown, "5h"},    {10080, WindowKind::unknown, "7d"},
        {1439, WindowKind::unknown, "24h"},  {1440, WindowKind::unknown, "1d"},
        {2160, WindowKind::unknown, "2d"},   {90, WindowKind::unknown, "2h"},
        {0, WindowKind::weekly, "Weekly"},   {{}, WindowKind::fiveHour, "5h"},
        {{}, WindowKind::sevenDay, "7d"},    {{}, WindowKind::monthly, "Monthly"},
        {{}, WindowKind::unknown, "Window"},
    };
    for (const auto& c : cases) {
        UsageSnapshot s = reading(Provider::codex, c.kind);
        s.windowDurationMins = c.minutes;
        EXPECT_EQ(s.windowLabel(), c.label) << c.minutes.value_or(-1);
    }
}

// A keyed reading belongs only to the same key. An unkeyed status-line reading after since belongs
// whatever key is asked for; without since it belongs only when no key is asked for. Other unkeyed
// readings belong only when no key is asked for.
TEST(UsageSnapshotRules, BelongsToAccount) {
    Date since = fromUnixSeconds(1'741'000'000);
    UsageSnapshot bridge = reading();
    bridge.source = "claude.statusline";
    UsageSnapshot transcript = bridge;
    transcript.source = "claude.transcript";
    UsageSnapshot codex = reading(Provider::codex);
    UsageSnapshot keyed = reading();
    keyed.accountKey = "k";
    struct Case {
        const char* what;
        const UsageSnapshot& snapshot;
        std::optional<std::string> key;
        std::optional<Date> since;
        bool belongs;
    } cases[] = {
        {"bridge after since, any key", bridge, "other", since, true},
        {"bridge after since, no key", bridge, std::nullopt, since, true},
        {"bridge before since", bridge, "k", fromUnixSeconds(1'800'000'000), false},
        {"transcript after since", transcript, "k", since, false},
        {"bridge without since, key", bridge, "k", std::nullopt, false},
        {"bridge without since, no key", bridge, std::nullopt, std::nullopt, true},
        {"codex unkeyed, key", codex, "k", since, false},
        {"codex unkeyed, no key", codex, std::nullopt, std::nullopt, true},
        {"keyed, same key", keyed, "k", std::nullopt, true},
        {"keyed, other key", keyed, "j", std::nullopt, false},
        {"keyed, no key", keyed, std::nullopt, since, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.snapshot.belongsToAccount(c.key, c.since), c.belongs) << c.what;
}

// A reading restores the five-hour window when a weekly reading for the same account, flagged as
// lacking that limit, falls between the last five-hour reading and now, both ends included. An
// older weekly reading, an unknown flag, another account, no weekly reading, or a status-line
// source each rule it out.
TEST(UsageSnapshotRules, RestoresClaudeFiveHour) {
    UsageSnapshot last = reading();
    last.accountKey = "k";
    last.timestamp = fromUnixSeconds(100);
    UsageSnapshot weekly = reading(Provider::claude, WindowKind::sevenDay);
    weekly.accountKey = "k";
    weekly.claudeFiveHourLimitAbsent = true;
    weekly.timestamp = fromUnixSeconds(200);
    UsageSnapshot now = last;
    now.timestamp = fromUnixSeconds(300);

    EXPECT_TRUE(now.restoresClaudeFiveHour(last, weekly));
    UsageSnapshot equalTimes = weekly;
    equalTimes.timestamp = last.timestamp;
    EXPECT_TRUE(now.restoresClaudeFiveHour(last, equalTimes));
    equalTimes.timestamp = now.timestamp;
    EXPECT_TRUE(now.restoresClaudeFiveHour(last, equalTimes));
    UsageSnapshot older = weekly;
    older.timestamp = fromUnixSeconds(50);
    EXPECT_FALSE(now.restoresClaudeFiveHour(last, older));
    UsageSnapshot unknown = weekly;
    unknown.claudeFiveHourLimitAbsent.reset();
    EXPECT_FALSE(now.restoresClaudeFiveHour(last, unknown));
    UsageSnapshot otherAccount = weekly;
    otherAccount.accountKey = "j";
    EXPECT_FALSE(now.restoresClaudeFiveHour(last, otherAccount));
    EXPECT_FALSE(now.restoresClaudeFiveHour(last, std::nullopt));
    UsageSnapshot bridge = now;
    bridge.source = "claude.statusline";
    EXPECT_FALSE(bridge.restoresClaudeFiveHour(last, weekly));
}

// Readings with an unknown flag are skipped, so D at 30 is passed over. Among the rest, the latest
// for the account wins, and the tie at 20 resolves to C rather than B. A key with no readings
// finds nothing.
TEST(UsageSnapshotRules, LatestCodexFiveHourEvidence) {
    auto codex = [](double t, std::optional<bool> flag, const char* id) {
        UsageSnapshot s = reading(Provider::codex, WindowKind::sevenDay);
        s.id = id;
        s.source = "codex.app-server";
        s.accountKey = "k";
        s.timestamp = fromUnixSeconds(t);
        s.codexHasFiveHourLimit = flag;
        return s;
    };
    std::vector<UsageSnapshot> list{codex(10, true, "A"), codex(20, false, "B"), codex(20, true, "C"),
                                    codex(30, std::nullopt, "D")};
    auto found = UsageSnapshot::latestCodexFiveHourEvidence(referencesTo(list), "k");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, "C");
    EXPECT_FALSE(UsageSnapshot::latestCodexFiveHourEvidence(referencesTo(list), "other"));
}
