#pragma once

// Journal lines ("snapshots.ndjson") for the benchmarks: readings of four providers and window kinds,
// spread evenly over the 40 days before `now`.

#include "core/Models/UsageSnapshot.h"
#include "core/Platform/Crypto.h"
#include "core/Utilities/JSONLines.h"

#include <random>
#include <string>

namespace lumetra::bench {

inline std::string journalLine(std::mt19937_64& rng, Date now, int i, int lines) {
    static const Provider providers[] = {Provider::claude, Provider::codex, Provider::grok,
                                         Provider::copilot};
    static const WindowKind windows[] = {WindowKind::fiveHour, WindowKind::sevenDay, WindowKind::weekly,
                                         WindowKind::monthly};
    UsageSnapshot s;
    s.id = Crypto::randomUUID();
    s.provider = providers[rng() % 4];
    s.windowKind = windows[rng() % 4];
    // Spread over 40 days, so a 30-day retention prunes about a quarter.
    s.timestamp = addSeconds(now, -40.0 * 86400 * (lines - i) / lines);
    s.usedPercent = static_cast<double>(rng() % 1000) / 10;
    s.remainingPercent = 100 - s.usedPercent;
    s.resetAt = addSeconds(s.timestamp, 3600);
    s.windowDurationMins = 300;
    s.accountKey = "acct-" + std::to_string(rng() % 3);
    s.modelDisplayName = "Opus 4.1";
    s.modelId = "claude-opus-4-1";
    s.effortLevel = "high";
    s.planType = "max";
    s.source = s.provider == Provider::claude ? "claude.oauth" : "provider.api";
    s.sourceConfidence = SourceConfidence::high;
    return *JSONLines::encodeLine(s.toJson()) + "\n";
}

} // namespace lumetra::bench
