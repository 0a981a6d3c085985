/*
 * Checks CSV export of the snapshot journal against a golden fixture file, and the export's
 * handling of an empty journal and of a failed write. The first test stores four readings whose
 * text fields hold commas, quotes, line feeds and carriage returns, and which lack optional fields
 * in different combinations. It then resets the journal and stores them again, so that only what
 * the journal holds after the reset is exported. The second test exports to a path it chooses.
 */
#include "core/Platform/Crypto.h"
#include "core/Storage/SnapshotStore.h"
#include "core/Utilities/AppLogger.h"
#include "core/Utilities/JSONLines.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace lumetra;
using lumetra::testing::readText;
using lumetra::testing::TempHome;
namespace fs = std::filesystem;

namespace {

// The column line every export starts with; the export of an empty journal is exactly this text.
const char* const kHeader =
    "timestamp,provider,window,usedPercent,remainingPercent,resetAt,model,effort,speed,plan,"
    "source,confidence,limitId,limitName,windowStart,accountKey\n";

// Builds a reading with a fresh random id; the timestamp text is parsed and dereferenced, so it
// must be a date that parses.
UsageSnapshot reading(Provider provider, WindowKind window, const char* at, double used, double remaining,
                      const char* source, SourceConfidence confidence) {
    UsageSnapshot s;
    s.id = Crypto::randomUUID();
    s.provider = provider;
    s.timestamp = *JSONLines::parseDate(at);
    s.windowKind = window;
    s.usedPercent = used;
    s.remainingPercent = remaining;
    s.source = source;
    s.sourceConfidence = confidence;
    return s;
}

} // namespace

TEST(SnapshotExport, MatchesTheGoldenFile) {
    TempHome home;
    SnapshotStore store(home.dataFolder() / "snapshots.ndjson");

    auto claude = reading(Provider::claude, WindowKind::fiveHour, "2026-03-01T10:00:00.750Z", 42, 58,
                          "claude.oauth", SourceConfidence::high);
    claude.resetAt = JSONLines::parseDate("2026-03-01T15:00:00Z");
    claude.windowDurationMins = 300;
    // The display name holds a comma and quotes, the limit name a line feed and the account key a
    // comma, so the fixture covers fields that need quoting.
    claude.modelDisplayName = "Opus, \"max\"";
    claude.modelId = "claude-opus"; // the display name wins
    claude.effortLevel = "high";
    claude.planType = "max";
    claude.limitName = "Five\nhour";
    claude.accountKey = "acct,1";
    claude.thinkingEnabled = true; // not exported

    auto codex = reading(Provider::codex, WindowKind::weekly, "2026-03-01T09:00:00Z", 57.25, 42.75,
                         "codex.app-server", SourceConfidence::medium);
    codex.windowDurationMins = 10080; // no reset time: no window start either
    codex.modelId = "gpt-5";
    codex.speedMode = "fast";
    codex.planType = "plus";
    codex.limitId = "codex";
    // A trailing carriage return in a field must survive the export like the line feed above.
    codex.limitName = "Weekly\r";

    auto grok = reading(Provider::grok, WindowKind::monthly, "2026-03-01T10:00:00Z", 0.1, 99.9,
                        "grok.billing", SourceConfidence::low);
    grok.resetAt = JSONLines::parseDate("2026-04-01T00:00:00Z"); // no window length: no window start

    auto copilot = reading(Provider::copilot, WindowKind::monthly, "2026-03-01T10:00:00Z", 100, 0,
                           "copilot.api", SourceConfidence::low);
    copilot.resetAt = JSONLines::parseDate("2026-04-01T00:00:00Z");
    // A zero window length and an empty display name, alongside a reset time.
    copilot.windowDurationMins = 0;
    copilot.modelDisplayName = "";

    // Journal order: the older codex reading comes later; claude (whole seconds in the journal), grok and
    // copilot share a timestamp and keep that order.
    store.append(std::vector<UsageSnapshot>{claude, grok, codex, copilot});
    // This extra reading is written before the reset, so it must not appear in the export.
    store.append(reading(Provider::claude, WindowKind::fiveHour, "2026-03-01T11:00:00Z", 1, 99, "x",
                         SourceConfidence::low));
    ASSERT_TRUE(store.reset());
    store.append(std::vector<UsageSnapshot>{claude, grok, codex, copilot});

    fs::path target = home.dataFolder() / "lumetra-export.csv";
    {
        std::ofstream(target) << std::string(5000, 'z'); // an earlier, longer export is replaced whole
    }
    // With no path given, the export goes to lumetra-export.csv in the data folder, and that path
    // is returned.
    EXPECT_EQ(store.exportCSV(), target);
    EXPECT_EQ(readText(target), readText(fs::path(LUMETRA_FIXTURES) / "snapshot-export.csv"));
}

TEST(SnapshotExport, EmptyJournalAndFailedWrite) {
    TempHome home;
    SnapshotStore store(home.dataFolder() / "snapshots.ndjson");
    fs::path chosen = home.path() / "chosen.csv";
    EXPECT_EQ(store.exportCSV(chosen), chosen);
    EXPECT_EQ(readText(chosen), kHeader);

    // The parent folder does not exist, so opening the file fails.
    fs::path nowhere = home.path() / "missing-folder" / "out.csv";
    EXPECT_EQ(store.exportCSV(nowhere), std::nullopt);
    // The failure is logged with the system's text for the open error.
    EXPECT_EQ(AppLogger::shared().lastError(), "CSV export failed: No such file or directory");
    EXPECT_FALSE(fs::exists(nowhere));
}
