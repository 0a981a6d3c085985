/*
 * Tests the Claude effort calibration, which learns a percent-per-token rate for each effort level
 * and stores it as JSON in the temporary home. `learn` takes a set of usage snapshots and a token
 * history, looks at the two newest readings, and, when they qualify, folds the rise in used
 * percent per token into that level's entry. It also advances `learnedUpTo` so the same pair is
 * not counted twice. `measuredScale` reads the stored rates to compare two levels, and `reset`
 * writes the empty store. Each case builds readings with `reading`, tokens with `spent`, and
 * inspects the file through `EffortFile`, whose own `TempHome` gives every case an empty folder.
 */
#include "core/Forecasting/ClaudeEffortCalibration.h"
#include "support/FakeUsageHistory.h"
#include "support/Readings.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace lumetra;
using namespace lumetra::testing;
namespace fs = std::filesystem;
namespace Effort = ClaudeEffortCalibration;

namespace {

// A Claude seven-day status-line reading `at` seconds from now.
UsageSnapshot reading(double at, double used, std::optional<std::string> effort = "high") {
    // Every field here has the value `learn` accepts: Claude, seven-day window, the status-line
    // source and an effort. Each ignored kind of reading is made by changing one field afterwards.
    // The pair cases rely on two readings from this helper sharing one reset time whatever their
    // `at`.
    UsageSnapshot s = Reading(Provider::claude, WindowKind::sevenDay)
                          .at(secondsFromNow(at))
                          .used(used)
                          .resetsInHours(100)
                          .source("claude.statusline");
    // The default is "high"; passing `std::nullopt` builds a reading with no effort level.
    s.effortLevel = std::move(effort);
    return s;
}

// 1000 Claude tokens in the minute before now.
FakeUsageHistory spent(std::int64_t tokens = 1000) {
    FakeUsageHistory history;
    // Sixty seconds before now falls between a reading at -120 and one at 0, so those pairs see
    // exactly these tokens.
    history.addTokens(secondsFromNow(-60), tokens);
    return history;
}

// The path `write` uses under the home must be the one `Effort::fileURL()` resolves to, or written
// fixtures would go unread.
class EffortFile {
public:
    // The data folder is created up front, so a missing file after `learn` means nothing was
    // written, not that the folder was absent.
    EffortFile() { fs::create_directories(m_home.dataFolder()); }
    fs::path path() const { return Effort::fileURL(); }
    bool exists() const { return fs::exists(path()); }
    std::string text() const { return readText(path()); }
    nlohmann::json json() const { return nlohmann::json::parse(text()); }
    void write(const std::string& text) const {
        m_home.write(".local/share/Lumetra/claude-effort-rates.json", text);
    }

private:
    TempHome m_home;
};

} // namespace

// Unlike a rejected pair in the next test, these inputs leave no file at all, not even an advanced
// `learnedUpTo`.
TEST(ClaudeEffortCalibration, IgnoresReadingsThatAreNotSevenDayStatusLinesWithAnEffort) {
    auto fiveHour = reading(-120, 10);
    fiveHour.windowKind = WindowKind::fiveHour;
    auto codex = reading(-120, 10);
    codex.provider = Provider::codex;
    auto oauth = reading(-120, 10);
    oauth.source = "claude.oauth";
    auto noEffort = reading(-120, 10, std::nullopt);
    struct Case {
        const char* name;
        std::vector<UsageSnapshot> readings;
    };
    // "none" and "one" have fewer than two readings. Every other case pairs one disqualified older
    // reading with a valid newest one.
    const Case cases[] = {
        {"none", {}},
        {"one", {reading(0, 20)}},
        {"five-hour", {fiveHour, reading(0, 20)}},
        {"another provider", {codex, reading(0, 20)}},
        {"another source", {oauth, reading(0, 20)}},
        {"no effort level", {noEffort, reading(0, 20)}},
    };
    for (const auto& c : cases) {
        // A new `EffortFile` per case gives each iteration its own temporary home, so no case sees
        // an earlier file.
        EffortFile file;
        Effort::learn(c.readings, spent());
        EXPECT_FALSE(file.exists()) << c.name;
    }
}

TEST(ClaudeEffortCalibration, LearnsOnlyFromAQualifyingNewestPair) {
    // `noReset` drops the reset time, and `movedReset` shifts it by one second, so its pair's
    // reset times differ.
    auto noReset = reading(0, 20);
    noReset.resetAt.reset();
    auto movedReset = reading(0, 20);
    movedReset.resetAt = addSeconds(*movedReset.resetAt, 1);
    struct Case {
        const char* name;
        std::vector<UsageSnapshot> readings; // in any order; the two newest make the pair
        std::int64_t tokens;
        std::optional<double> rate; // the learned "high" rate, none when nothing is learned
    };
    // The rate is the rise over the tokens. 11 - 10 = 1 point over 1000 tokens gives 0.001, and 20
    // - 10 over 1000 gives 0.01. In the last case 20 - 15 over 1000 gives 0.005, so the reading at
    // -600 plays no part. A 0.9-point rise is below the one point that suffices here, so nothing
    // is learned from it.
    const Case cases[] = {
        {"rise of exactly one point", {reading(0, 11), reading(-120, 10)}, 1000, 0.001},
        {"rise of 0.9 points", {reading(-120, 10), reading(0, 10.9)}, 1000, std::nullopt},
        {"effort changed", {reading(-120, 10, "high"), reading(0, 20, "low")}, 1000, std::nullopt},
        {"letter case does not matter", {reading(-120, 10, "HIGH"), reading(0, 20, "High")}, 1000, 0.01},
        {"one reset time missing", {reading(-120, 10), noReset}, 1000, std::nullopt},
        {"reset times differ", {reading(-120, 10), movedReset}, 1000, std::nullopt},
        {"no tokens in between", {reading(-120, 10), reading(0, 20)}, 0, std::nullopt},
        {"only the newest pair counts", {reading(-600, 0), reading(-120, 15), reading(0, 20)}, 1000, 0.005},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EffortFile file;
        Effort::learn(c.readings, spent(c.tokens));
        // A pair that is looked at but rejected still writes the file, with `learnedUpTo` set to
        // the newest reading's time, here `kNow`.
        ASSERT_TRUE(file.exists()) << "every considered pair advances learnedUpTo";
        auto json = file.json();
        EXPECT_EQ(json["learnedUpTo"], formatISO8601(kNow));
        if (c.rate) {
            EXPECT_EQ(json["byEffort"].size(), 1u);
            EXPECT_NEAR(json["byEffort"]["high"]["pctPerToken"].get<double>(), *c.rate, 1e-15);
            EXPECT_EQ(json["byEffort"]["high"]["samples"], 1);
        } else {
            EXPECT_EQ(json["byEffort"], nlohmann::json::object());
        }
    }
}

// The stored rate is a moving average, 0.65 of the old value plus 0.35 of the new observation,
// with a count of samples.
TEST(ClaudeEffortCalibration, FoldsObservationsIntoAMovingAverage) {
    EffortFile file;
    FakeUsageHistory history;
    history.addTokens(secondsFromNow(-3600), 1000);
    history.addTokens(secondsFromNow(-60), 500);
    // First pair: 10 points over 1000 tokens.
    Effort::learn({reading(-3660, 0), reading(-1800, 10)}, history);
    // Exact text fixes the layout: `byEffort` comes before `learnedUpTo`, and `learnedUpTo` is the
    // newer reading's time (-1800), not now.
    EXPECT_EQ(file.text(), R"({"byEffort":{"high":{"pctPerToken":0.01,"samples":1}},"learnedUpTo":")" +
                               formatISO8601(secondsFromNow(-1800)) + "\"}");
    // Second pair: 10 points over 500 tokens.
    Effort::learn({reading(-3660, 0), reading(-1800, 10), reading(0, 20)}, history);
    auto rate = file.json()["byEffort"]["high"];
    EXPECT_DOUBLE_EQ(rate["pctPerToken"].get<double>(), 0.65 * 0.01 + 0.35 * 0.02);
    EXPECT_EQ(rate["samples"], 2);

    // An entry with no samples takes the observation as it is.
    file.write(R"({"byEffort":{"high":{"pctPerToken":5,"samples":0}}})");
    Effort::learn({reading(-1800, 10), reading(0, 20)}, history);
    EXPECT_EQ(file.json()["byEffort"]["high"], nlohmann::json({{"pctPerToken", 0.02}, {"samples", 1}}));
}

// With the first newest reading at 0.75 s, `learnedUpTo` is stored as `kNow`, rounded down to the
// whole second. A second run must treat any reading inside or before that second as already
// considered. A reading at 1.25 s falls in the next second and counts, giving two samples.
TEST(ClaudeEffortCalibration, AReadingAlreadyConsideredIsNotLearnedAgain) {
    // The file keeps whole seconds; readings carry fractions. The same pair must not be folded in again
    // on the next refresh.
    struct Case {
        const char* name;
        double laterAt; // seconds from now of the newest reading on the second run
        bool learnedAgain;
    };
    const Case cases[] = {
        {"same reading with a fraction", 0.75, false},
        {"earlier reading", -30, false},
        {"next whole second", 1.25, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EffortFile file;
        FakeUsageHistory history = spent();
        Effort::learn({reading(-120, 10), reading(0.75, 20)}, history);
        // Keeping the whole text lets a not-learned case prove that not even `learnedUpTo` was
        // rewritten.
        const std::string first = file.text();
        ASSERT_EQ(file.json()["learnedUpTo"], formatISO8601(kNow));
        Effort::learn({reading(-120, 10), reading(c.laterAt, 20)}, history);
        if (c.learnedAgain)
            EXPECT_EQ(file.json()["byEffort"]["high"]["samples"], 2);
        else
            EXPECT_EQ(file.text(), first);
    }
}

// A file that fails strict decoding is dropped whole rather than read in part. `learn` then starts
// from the empty store, so the new pair gives one sample. The decodable file keeps its nine
// samples and reaches ten.
TEST(ClaudeEffortCalibration, UnreadableOrUndecodableFiles) {
    const std::string learned = R"({"byEffort":{"high":{"pctPerToken":0.02,"samples":9}}})";
    struct Case {
        const char* name;
        std::string content;
        bool replaced; // whether learn starts from the empty store and writes
    };
    // The failing cases cover a `learnedUpTo` with a fraction, a missing `byEffort`, a non-integer
    // `samples` and text that is not JSON.
    const Case cases[] = {
        {"fractional learnedUpTo", R"({"byEffort":{},"learnedUpTo":"2030-01-01T00:00:00.500Z"})", true},
        {"missing byEffort", R"({"learnedUpTo":"2030-01-01T00:00:00Z"})", true},
        {"samples not an integer", R"({"byEffort":{"high":{"pctPerToken":0.02,"samples":1.5}}})", true},
        {"not JSON", "garbage", true},
        {"decodable", learned, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EffortFile file;
        file.write(c.content);
        Effort::learn({reading(-120, 10), reading(0, 20)}, spent());
        auto rate = file.json()["byEffort"]["high"];
        EXPECT_EQ(rate["samples"], c.replaced ? 1 : 10);
    }
}

TEST(ClaudeEffortCalibration, AFileThatCannotBeReadIsKept) {
    // A read that fails for another reason than a missing file (here a link that loops) must not be
    // taken for an empty store and overwritten: it is moved aside whole before the new file is written.
    EffortFile file;
    // The link names itself, so opening the path loops and fails with an error other than "not
    // found".
    fs::create_symlink(file.path().filename(), file.path());
    Effort::learn({reading(-120, 10), reading(0, 20)}, spent());
    fs::path backup = file.path();
    backup += ".bak";
    // The moved-aside copy is still the same symlink with the same target, not a copy of its
    // contents.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(backup)));
    EXPECT_EQ(fs::read_symlink(backup), file.path().filename());
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file.path())));
    // The new file holds only the pair just learned for "high", so there is no "low" rate to
    // compare against.
    EXPECT_EQ(Effort::measuredScale("high", "low"), std::nullopt);
}

// The scale is the current level's rate divided by the recent level's rate. Levels match
// regardless of letter case, and entries with three samples are used while "medium", with two, is
// refused on either side.
TEST(ClaudeEffortCalibration, MeasuredScale) {
    EffortFile file;
    file.write(
        R"({"byEffort":{"high":{"pctPerToken":0.02,"samples":3},"low":{"pctPerToken":0.01,"samples":3},)"
        R"("medium":{"pctPerToken":0.015,"samples":2},"zero":{"pctPerToken":0,"samples":5},)"
        R"("neg":{"pctPerToken":-0.01,"samples":5}}})");
    struct Case {
        std::optional<std::string> current, recent;
        std::optional<double> scale;
    };
    // "high"/"low" gives 0.02 / 0.01 = 2, and "LOW"/"High" gives 0.5. The same level twice, an
    // unknown or missing level, and a zero recent rate all give none. A negative current rate is
    // divided through: -0.01 / 0.01 = -1.
    const Case cases[] = {
        {"high", "low", 2.0},
        {"LOW", "High", 0.5},
        {"high", "HIGH", std::nullopt},
        {"high", "medium", std::nullopt},
        {"medium", "low", std::nullopt},
        {"high", "max", std::nullopt},
        {std::nullopt, "low", std::nullopt},
        {"high", std::nullopt, std::nullopt},
        {"high", "zero", std::nullopt},
        {"neg", "low", -1.0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Effort::measuredScale(c.current, c.recent), c.scale)
            << c.current.value_or("-") << "/" << c.recent.value_or("-");
}

TEST(ClaudeEffortCalibration, ResetWritesTheEmptyStore) {
    EffortFile file;
    file.write(
        R"({"byEffort":{"high":{"pctPerToken":0.02,"samples":3},"low":{"pctPerToken":0.01,"samples":3}},)"
        R"("learnedUpTo":"2030-01-01T00:00:00Z"})");
    ASSERT_EQ(Effort::measuredScale("high", "low"), 2.0);
    // `reset` reports success and leaves only an empty `byEffort`, with no `learnedUpTo`, so any
    // later pair is considered afresh.
    EXPECT_TRUE(Effort::reset());
    EXPECT_EQ(file.text(), R"({"byEffort":{}})");
    EXPECT_EQ(Effort::measuredScale("high", "low"), std::nullopt);
}
