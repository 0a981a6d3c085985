#include "core/Forecasting/LogAggregator.h"
#include "core/Forecasting/PersistedCache.h"
#include "core/Forecasting/PersistedCacheReader.h"
#include "core/Models/SettingsModels.h"
#include "core/Storage/JournalDecoder.h"
#include "core/Utilities/JSONLines.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace lumetra;
using lumetra::testing::readText;
namespace fs = std::filesystem;

// Every input the fuzz targets (tests/fuzz) once crashed on, kept under tests/fixtures/fuzz/<target>,
// goes through the same decoders here: none may crash, hang or throw again.
TEST(FuzzFixtures, NoCrashInputCrashesAgain) {
    const std::map<std::string, std::function<void(const std::string&)>> targets = {
        {"claude_transcript_line",
         [](const std::string& line) {
             LogAggregator aggregator("UTC");
             UsageAggregation into;
             aggregator.aggregateText(LogAggregator::Kind::claude, line + "\n", into);
         }},
        {"codex_session_line",
         [](const std::string& line) {
             LogAggregator aggregator("UTC");
             UsageAggregation into;
             aggregator.aggregateText(LogAggregator::Kind::codex, line + "\n", into);
         }},
        {"journal_line",
         [](const std::string& line) {
             std::string padded = line;
             JournalDecoder decoder;
             std::vector<UsageSnapshot> into;
             decoder.decodeLines(JournalDecoder::pad(padded), into);
             (void)JSONLines::decodeLines<UsageSnapshot>(line, UsageSnapshot::fromJson);
         }},
        {"history_cache",
         [](const std::string& text) {
             (void)PersistedCache::decode(text);
             (void)PersistedCacheReader::readLeavingAggregates(text);
         }},
        {"settings", [](const std::string& text) { (void)AppSettings::decodeFile(text); }},
    };
    const fs::path root = fs::path(LUMETRA_FIXTURES) / "fuzz";
    int inputs = 0;
    for (const auto& folder : fs::directory_iterator(root)) {
        const auto target = targets.find(folder.path().filename().string());
        ASSERT_NE(target, targets.end()) << "no decoder for " << folder.path();
        for (const auto& input : fs::directory_iterator(folder.path())) {
            SCOPED_TRACE(input.path().string());
            EXPECT_NO_THROW(target->second(readText(input.path())));
            ++inputs;
        }
    }
    EXPECT_GT(inputs, 0);
}

// The first of them: a Claude transcript line whose time has a fraction of some seventy digits and a word
// in it. ICU's date parser stopped the process with SIGFPE on it, at every history scan.
TEST(FuzzFixtures, ADateWithAVeryLongFractionIsNoDate) {
    const std::string fraction(70, '5');
    // In UTC it never reaches ICU: the exact reader takes any fraction.
    EXPECT_TRUE(JSONLines::parseDate("2026-01-02T03:04:05." + fraction + "Z"));
    EXPECT_FALSE(JSONLines::parseDate("2026-01-02T03:04:05." + fraction + "grego5Z"));
    EXPECT_FALSE(JSONLines::parseDate("2026-01-02T03:04:05." + fraction + "+01:00"));
    EXPECT_TRUE(JSONLines::parseDate("2026-01-02T03:04:05.123456789+01:00"));
    EXPECT_TRUE(JSONLines::parseDate("2026-01-02T03:04:05.123Z"));
}
