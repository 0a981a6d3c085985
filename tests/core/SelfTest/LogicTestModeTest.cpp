/*
 * Tests the logic self-test runner and its catalogue. Each check prints one "PASS · name" or "FAIL
 * · name" line, then a blank line and a summary, and the status is 0 only when nothing failed.
 * kNames holds the expected names in run order. The helpers split the output into lines, build the
 * expected verdict lines and compare them one by one, with "@" standing for a number. runCatalogue
 * drives runLogicChecks with runLogicCatalogue over chosen fixtures, so tests can set the clock
 * and break single fixtures in process.
 */
#include "core/SelfTest/LogicTestMode.h"

#include "core/Utilities/JSONLines.h"
#include "support/ConsoleModeRun.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

using namespace lumetra;
using lumetra::testing::runConsoleMode;
using lumetra::testing::TempHome;
namespace fs = std::filesystem;

namespace {

// The catalogue's names in run order; the one whose value comes from the demo data is a pattern.
const std::vector<std::string> kNames = {
    "runOut crosses at ~5h (got 5.00)",
    "runOut nil when projection stays under 100",
    "weeklyStatus(101) == risky",
    "weeklyStatus(96) == watch",
    "weeklyStatus(80) == safe",
    "weeklyStatus(currentUsed>=100) == limited",
    "fresh install defers optional activity hooks",
    "token history excludes same-day activity before reset",
    "positive burn projects upward for every provider",
    "cap-crossing burn is risky for every provider",
    "codex alert uses selected crossing despite safe baseline",
    "codex provider-confirmed limit is not a future alert",
    "claude alert uses selected crossing despite safe baseline",
    "claude provider-confirmed limit is not a future alert",
    "grok alert uses selected crossing despite safe baseline",
    "grok provider-confirmed limit is not a future alert",
    "copilot alert uses selected crossing despite safe baseline",
    "copilot provider-confirmed limit is not a future alert",
    "confidence(30 samples) == high",
    "confidence(5 samples) == medium",
    "confidence(3 samples) == low",
    "percent(-1) == -1%",
    "clampPercent caps at 140",
    "backtest excludes active window",
    "backtest scores retained completed checkpoints",
    "faster usage exhausts sooner than the 30-minute baseline",
    "scenario saving survives clamp (@pp)",
    "isReset true on sharp drop (77%->6%)",
    "isReset false on small change (77%->75%)",
    "isReset true on reset-time jump",
    "cached quota cannot warn while a provider is unavailable, waiting or failing",
    "fresh estimated quota and stale provider quota cannot trigger alerts",
    "fresh quota resumes alerts after the provider reconnects",
    "five-hour estimate preserves known reset",
    "five-hour estimate does not invent a reset",
    "five-hour estimate starts at a completed reset",
    "five-hour estimate keeps a five-hour ceiling",
    "future reset schedules at its deadline",
    "past reset is not scheduled",
    "remembered future reset is explicitly expected",
    "remembered elapsed reset requires confirmation",
    "inactive reset identifiers are stable per account and window",
    "inactive reset identifiers do not collide between windows",
    "remembered account persists across registry reload",
    "no graded windows makes no accuracy claim",
    "single window reports its own error",
    "accuracy uses absolute error in both directions",
    "median ignores one freak window",
    "even sample count averages the middle pair",
    "legacy factor without evidence is ignored",
    "poor calibration accuracy is ignored",
    "two accurate outcomes permit calibration",
    "latestSeries drops pre-reset samples (1 kept)",
    "displayName fable",
    "displayName fable 1m",
    "displayName opus",
    "displayName drops date stamp",
    "merge prefers fresher transcript model",
    "merge reads actual transcript effort",
    "merge keeps fresher meta model",
    "Claude account key is deterministic",
    "Claude same-tier accounts stay distinct",
    "Claude unknown profile has no invented identity",
    "grok usedPercent ~2.3 (got 2.30)",
    "grok windowKind == monthly",
    "grok zero limit \u2192 100% used (got 100)",
    "copilot usedPercent ~11.50 (got 11.50)",
    "copilot windowKind == monthly",
    "copilot planType Individual",
    "copilot unlimited \u2192 no gauge",
    "copilot no-quota \u2192 no gauge (not 100% used)",
};

// std::getline drops the final newline, so text ending in "\n" yields no empty last element, while
// the blank line before the summary still appears as "".
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// "@" in an expected line stands for a whole number.
bool matches(const std::string& line, const std::string& expected) {
    // Only the first '@' acts as a wildcard. The text before it must be a prefix of the line and
    // the text after it a suffix.
    const auto at = expected.find('@');
    if (at == std::string::npos)
        return line == expected;
    if (!line.starts_with(expected.substr(0, at)) || !line.ends_with(expected.substr(at + 1)))
        return false;
    // The number's length is the actual length minus the expected length, plus one for the '@'.
    // For example, expected "(@pp)" (5 chars) against "(12pp)" (6 chars) takes substr(1, 2), which
    // is "12".
    const std::string value = line.substr(at, line.size() - expected.size() + 1);
    // One or more digits are required, so an empty value, a sign or a decimal point fails the
    // match.
    return std::regex_match(value, std::regex("[0-9]+"));
}

void expectVerdicts(const std::vector<std::string>& actual, const std::vector<std::string>& expected) {
    // The ASSERT ends this helper on a count mismatch, so the loop never indexes past the actual
    // lines.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(matches(actual[i], expected[i])) << "line " << i + 1 << ": " << actual[i];
}

// The separator is a middle dot (U+00B7) with a space on each side.
std::vector<std::string> verdicts(const char* verdict, const std::vector<std::string>& names) {
    std::vector<std::string> out;
    for (const auto& name : names)
        out.push_back(std::string(verdict) + " \u00B7 " + name);
    return out;
}

// runLogicChecks returns the status, which goes out through the pointer. The output is gathered in
// a string stream so it can be compared in process.
std::string runCatalogue(const SelfTest::LogicCheckFixtures& fixtures, int* status) {
    std::ostringstream out;
    *status = SelfTest::runLogicChecks(
        out, [&](SelfTest::LogicCheckRunner& run) { SelfTest::runLogicCatalogue(run, fixtures); });
    return out.str();
}

} // namespace

// Through the dispatcher, on the real clock: every check passes, in order, and nothing is left behind.
TEST(LogicTestMode, EveryCheckPassesInCatalogueOrder) {
    TempHome home;
    // Pointing TMPDIR into the temporary home means any scratch files land where the final
    // emptiness check can see them.
    home.setEnv("TMPDIR", home.path().string());
    // The expected output shows that --logictest wins over --selftest, and that --preview is
    // ignored.
    auto result = runConsoleMode({"--preview", "--logictest", "--selftest"});
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.errorOutput, "");

    std::vector<std::string> expected = verdicts("PASS", kNames);
    // The blank line that separates the verdicts from the summary.
    expected.push_back("");
    expected.push_back("All logic tests passed.");
    expectVerdicts(lines(result.output), expected);
    // lines() hides a trailing newline, so it is checked on its own.
    EXPECT_TRUE(result.output.ends_with("\n"));

    // The accounts file's folder was made in the temporary folder and removed; nothing else was written.
    EXPECT_TRUE(fs::is_empty(home.path()));
}

// The checks hold at any moment, not only at the time of writing.
TEST(LogicTestMode, PassesAtOtherMoments) {
    // The last moment lies a quarter second past a whole second, which covers clocks with
    // fractional seconds.
    const Date moments[] = {*JSONLines::parseDate("2026-03-01T08:00:00Z"),
                            *JSONLines::parseDate("2031-12-31T23:59:59Z"),
                            addSeconds(*JSONLines::parseDate("2026-07-15T12:30:00Z"), 0.25)};
    for (Date at : moments) {
        ManualClock clock(at);
        auto fixtures = SelfTest::LogicCheckFixtures::start(clock);
        int status = -1;
        const std::string output = runCatalogue(fixtures, &status);
        EXPECT_EQ(status, 0) << output;
        // Only the absence of any failure is checked here, not the exact names.
        EXPECT_EQ(output.find("FAIL"), std::string::npos) << output;
    }
}

// A fixture that cannot be built is one failing line in place of the checks that need it; the run goes on
// and ends with the count of failing lines.
TEST(LogicTestMode, FixtureFailuresStandInForTheirChecks) {
    ManualClock clock(*JSONLines::parseDate("2026-03-01T08:00:00Z"));
    auto fixtures = SelfTest::LogicCheckFixtures::start(clock);
    // Each assignment breaks one fixture: truncated JSON, a JSON array, non-JSON text, an account
    // with no fields, and an empty demo history.
    fixtures.grokReply = "{\"config\":";
    fixtures.grokZeroLimitReply = "[]";
    fixtures.copilotReply = "not json";
    fixtures.claudeProfileReply = "{\"account\":{}}";
    fixtures.demoHistory = [](Provider, Date) { return std::vector<UsageSnapshot>{}; };

    int status = -1;
    const std::string output = runCatalogue(fixtures, &status);
    EXPECT_EQ(status, 1);

    std::vector<std::string> names = kNames;
    // Removes count names starting at first and puts one marked failure line in their place. An
    // ASSERT failure here returns only from the lambda, so later replacements still run.
    const auto replace = [&](const std::string& first, std::size_t count, const std::string& line) {
        auto at = std::find(names.begin(), names.end(), first);
        ASSERT_NE(at, names.end()) << first;
        at = names.erase(at, at + static_cast<std::ptrdiff_t>(count));
        // The "@FAIL@" marker is six characters long, which is why substr(6) strips it below.
        names.insert(at, "@FAIL@" + line);
    };
    // The broken copilot reply takes the usedPercent, windowKind and planType checks with it. The
    // unlimited and no-quota checks still pass.
    replace("copilot usedPercent ~11.50 (got 11.50)", 3, "copilot user parses sample body");
    replace("grok zero limit \u2192 100% used (got 100)", 1, "grok zero-limit body still parses");
    replace("grok usedPercent ~2.3 (got 2.30)", 2, "grok billing parses sample body");
    // The broken profile replaces only the first Claude identity check; the other two still pass.
    replace("Claude account key is deterministic", 1, "Claude account key is deterministic");
    // The empty demo history takes the scenario checks with it: the faster-usage check and the one
    // with the "@pp" value.
    replace("faster usage exhausts sooner than the 30-minute baseline", 2, "scenario fixture available");

    std::vector<std::string> expected;
    for (const auto& name : names)
        expected.push_back(name.starts_with("@FAIL@") ? "FAIL \u00B7 " + name.substr(6)
                                                      : "PASS \u00B7 " + name);
    expected.push_back("");
    // Five replacement lines, one for each broken fixture, give the failure count of 5.
    expected.push_back("5 logic test(s) FAILED.");
    expectVerdicts(lines(output), expected);
}

// The runner on a catalogue of its own: every verdict is printed, failures are counted, never stop the
// run, and decide the summary and the status.
TEST(LogicCheckRunner, PrintsVerdictsAndSummary) {
    // Each case lists check names with their outcomes, the exact output expected and the status.
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, bool>> checks;
        std::string output;
        int status;
    };
    const Case cases[] = {
        {"nothing to check", {}, "\nAll logic tests passed.\n", 0},
        {"all pass",
         {{"a → b", true}, {"x >= 1 (got 2.00)", true}},
         "PASS \u00B7 a → b\nPASS \u00B7 x >= 1 (got 2.00)\n\nAll logic tests passed.\n",
         0},
        {"one failure in the middle",
         {{"first", true}, {"second", false}, {"third", true}},
         "PASS \u00B7 first\nFAIL \u00B7 second\nPASS \u00B7 third\n\n1 logic test(s) FAILED.\n",
         1},
        {"every check fails",
         {{"a", false}, {"a", false}, {"b", false}},
         "FAIL \u00B7 a\nFAIL \u00B7 a\nFAIL \u00B7 b\n\n3 logic test(s) FAILED.\n",
         1},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        int ran = 0;
        const int status = SelfTest::runLogicChecks(out, [&](SelfTest::LogicCheckRunner& run) {
            for (const auto& [name, passed] : c.checks) {
                run.check(name, passed);
                ++ran;
            }
        });
        EXPECT_EQ(out.str(), c.output) << c.name;
        EXPECT_EQ(status, c.status) << c.name;
        // ran matching the number of checks proves that every check() call returned, so a failure
        // never ends the run early.
        EXPECT_EQ(ran, static_cast<int>(c.checks.size())) << c.name;
    }
}
