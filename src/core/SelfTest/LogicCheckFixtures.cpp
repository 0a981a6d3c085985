/*
 * Builds the shared inputs of the logic checks. start reads the clock once, puts the reset ten
 * hours later, and fills in fixed reply bodies for the Grok, Copilot and Claude parser checks, the
 * demo-history source and a temporary folder. reading makes one snapshot. burnForecast and
 * claudeSnap build on it; burnForecast runs the forecast engine over two readings an hour apart.
 */
#include "core/SelfTest/LogicCheckFixtures.h"

#include "core/Forecasting/ForecastEngine.h"
#include "core/Platform/Crypto.h"
#include "core/Providers/DemoProvider.h"

#include <algorithm>
#include <system_error>

namespace lumetra::SelfTest {

namespace {

constexpr double kHour = 3600;

// Uses the error_code overload so a missing temporary directory gives "/tmp" instead of an
// exception.
std::filesystem::path systemTemporaryFolder() {
    std::error_code ec;
    auto folder = std::filesystem::temp_directory_path(ec);
    return ec ? std::filesystem::path("/tmp") : folder;
}

} // namespace

LogicCheckFixtures LogicCheckFixtures::start(const Clock& clock) {
    LogicCheckFixtures f;
    f.clock = &clock;
    // Read once; resetAt and every reading time derive from this value so all checks agree on the
    // present.
    f.now = clock.now();
    f.resetAt = addSeconds(f.now, 10 * kHour);
    // 92 used of a 4000 limit is 2.3 %, the value the Grok check expects.
    f.grokReply =
        R"({"config":{"monthlyLimit":{"val":4000},"used":{"val":92},)"
        R"("billingPeriodStart":"2026-06-01T00:00:00+00:00","billingPeriodEnd":"2026-07-01T00:00:00+00:00"}})";
    // A zero monthly limit with 10 used, which the Grok check expects to read as 100 % used.
    f.grokZeroLimitReply =
        R"({"config":{"monthlyLimit":{"val":0},"used":{"val":10},"onDemandCap":{"val":0},)"
        R"("billingPeriodStart":"2026-09-01T00:00:00+00:00","billingPeriodEnd":"2026-10-01T00:00:00+00:00"}})";
    // 88.504 % remaining gives 11.496 % used; the plan "individual" is expected back as
    // "Individual".
    f.copilotReply = R"({"copilot_plan":"individual","quota_reset_date":"2026-08-01","quota_snapshots":)"
                     R"({"premium_interactions":{"entitlement":1500,"percent_remaining":88.504,)"
                     R"("unlimited":false,"quota_id":"premium_interactions"}}})";
    // Unlimited, and then a plan without quota, neither of which may show a gauge.
    f.copilotUnlimitedReply =
        R"({"quota_snapshots":{"premium_interactions":{"unlimited":true,"percent_remaining":100.0}}})";
    f.copilotNoQuotaReply =
        R"({"copilot_plan":"individual","quota_snapshots":{"premium_interactions":)"
        R"({"unlimited":false,"has_quota":false,"entitlement":0,"percent_remaining":0.0}}})";
    // Two profiles share the organisation identifier and differ in the account one; the empty
    // object has neither.
    f.claudeProfileReply = R"({"account":{"uuid":"11111111-1111-4111-8111-111111111111"},)"
                           R"("organization":{"uuid":"33333333-3333-4333-8333-333333333333"}})";
    // Another account of the same organisation.
    f.claudeOtherProfileReply = R"({"account":{"uuid":"22222222-2222-4222-8222-222222222222"},)"
                                R"("organization":{"uuid":"33333333-3333-4333-8333-333333333333"}})";
    f.claudeEmptyProfileReply = "{}";
    // Wrapped in a function so a check can replace the scenario source.
    f.demoHistory = [](Provider provider, Date now) { return DemoProvider::history(provider, now); };
    f.temporaryFolder = systemTemporaryFolder();
    return f;
}

UsageSnapshot LogicCheckFixtures::reading(Provider provider, WindowKind window, double windowMins, Date at,
                                          double used, double remaining, Date reset) const {
    UsageSnapshot s;
    // A fresh random identifier each time, so no two built readings share one.
    s.id = Crypto::randomUUID();
    s.provider = provider;
    s.timestamp = at;
    s.windowKind = window;
    s.usedPercent = used;
    s.remainingPercent = remaining;
    s.resetAt = reset;
    s.windowDurationMins = windowMins;
    s.source = "logic-test";
    s.sourceConfidence = SourceConfidence::medium;
    return s;
}

ForecastResult LogicCheckFixtures::burnForecast(Provider provider) const {
    const bool monthly = providerFacts(provider).monthlyQuota;
    const WindowKind window = monthly ? WindowKind::monthly : WindowKind::sevenDay;
    // 43200 minutes is 30 days, 10080 is 7 days.
    const double mins = monthly ? 43200 : 10080;
    // Ten points in one hour: a straight line from 20 % now to the reset ten hours on would reach
    // 120 %, past the cap, which the burn check expects to be risky.
    const std::vector<UsageSnapshot> readings = {
        reading(provider, window, mins, addSeconds(now, -kHour), 10, 90, resetAt),
        reading(provider, window, mins, now, 20, 80, resetAt),
    };
    return ForecastEngine::forecast(provider, window, readings, ForecastBasis::last1h, now);
}

std::vector<ForecastResult> LogicCheckFixtures::burnForecasts() const {
    std::vector<ForecastResult> forecasts;
    for (Provider provider : allCases<Provider>())
        forecasts.push_back(burnForecast(provider));
    return forecasts;
}

UsageSnapshot LogicCheckFixtures::claudeSnap(double used, Date reset, Date at) const {
    UsageSnapshot s =
        reading(Provider::claude, WindowKind::sevenDay, 10080, at, used, std::max(0.0, 100 - used), reset);
    s.limitName = "sevenDay";
    s.source = "claude.statusline";
    s.sourceConfidence = SourceConfidence::high;
    return s;
}

} // namespace lumetra::SelfTest
