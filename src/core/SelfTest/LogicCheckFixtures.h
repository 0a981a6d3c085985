#pragma once

#include "core/Models/Enumerations.h"
#include "core/Models/ForecastModels.h"
#include "core/Models/UsageSnapshot.h"
#include "core/Platform/Clock.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace lumetra::SelfTest {

// What the logic checks share: the time of the run, the reset ten hours ahead, the two reading builders,
// and the sample inputs of the checks that parse or derive a fixture (tests swap those for broken ones).
struct LogicCheckFixtures {
    const Clock* clock = &SystemClock::shared(); // for the checks that read the time afresh
    Date now;
    Date resetAt; // `now` + 10 h: the reset of the burn fixture and of most Claude readings

    std::string grokReply;
    std::string grokZeroLimitReply;
    std::string copilotReply;
    std::string copilotUnlimitedReply;
    std::string copilotNoQuotaReply;
    std::string claudeProfileReply;
    std::string claudeOtherProfileReply;
    std::string claudeEmptyProfileReply;
    // The source of the scenario fixture: the demo provider's history.
    std::function<std::vector<UsageSnapshot>(Provider, Date)> demoHistory;
    // Where the remembered-accounts check makes its fresh folder.
    std::filesystem::path temporaryFolder;

    // The fixtures of a run that starts now by `clock`, with the real sample inputs.
    static LogicCheckFixtures start(const Clock& clock);

    // A hand-built reading: fresh identifier, source "logic-test", medium confidence.
    UsageSnapshot reading(Provider provider, WindowKind window, double windowMins, Date at, double used,
                          double remaining, Date reset) const;
    // Two readings an hour apart, 10 % then 20 % used, forecast over the last hour: seven-day windows for
    // Codex and Claude, monthly for Grok and Copilot.
    ForecastResult burnForecast(Provider provider) const;
    // The four burn forecasts: codex, claude, grok, copilot.
    std::vector<ForecastResult> burnForecasts() const;
    // A fresh, high-confidence Claude seven-day reading as the status-line bridge records it.
    UsageSnapshot claudeSnap(double used, Date reset, Date at) const;
};

} // namespace lumetra::SelfTest
