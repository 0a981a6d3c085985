/*
 * Builds synthetic usage for demo mode from each provider's demo row in ProviderRegistry. history
 * turns every series of that row into readings that rise towards the series peak and end at now.
 * dailySeries slices a fixed week of token totals. The DemoProvider object only answers health,
 * with the demo state.
 */
#include "core/Providers/DemoProvider.h"

#include "core/Platform/Crypto.h"
#include "core/Providers/ProviderRegistry.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace lumetra {

namespace {

// One decimal, halves away from zero.
double tenths(double value) {
    // Example: 62.34 becomes 62.3.
    return std::round(value * 10) / 10;
}

std::optional<std::string> optionalText(const char* text) {
    return text ? std::optional<std::string>(text) : std::nullopt;
}

void appendSeries(std::vector<UsageSnapshot>& out, Provider provider, const DemoSeries& series, Date now) {
    const DemoProfile& p = ProviderRegistry::row(provider).demo.profile;
    const Date resetAt = addSeconds(now, series.resetAfter);
    double length = series.length;
    // Example: a reset 3 hours away means the window began 2 hours ago, so the series spans 7200
    // s; a reset 4 hours away gives 3600 s.
    if (series.window == WindowKind::fiveHour) {
        // The window began five hours before its reset; show at most its last two hours.
        const double sinceStart = secondsBetween(addSeconds(resetAt, -18000), now) / 60;
        length = std::min(120.0, sinceStart) * 60;
    }
    const int last = series.points - 1;
    // Points run from now - length up to now. The last point sits at now with the full peak; for
    // example, 5 points fall at fractions 0, 0.25, 0.5, 0.75 and 1.
    for (int k = 0; k <= last; ++k) {
        const double fraction = static_cast<double>(k) / last;
        // The power curve climbs faster early: at fraction 0.5 it gives about 0.58 of the peak
        // instead of 0.5.
        const double shape = series.curve == DemoSeries::Curve::power ? std::pow(fraction, 0.78) : fraction;
        UsageSnapshot s;
        s.id = Crypto::randomUUID();
        s.provider = provider;
        s.timestamp = addSeconds(now, -(1 - fraction) * length);
        s.windowKind = series.window;
        s.usedPercent = tenths(shape * series.peak);
        s.remainingPercent = std::max(0.0, 100 - s.usedPercent);
        s.resetAt = resetAt;
        s.windowDurationMins = series.windowMinutes;
        s.limitId = series.limitId;
        s.limitName = series.limitName;
        s.modelId = p.modelId;
        s.modelDisplayName = p.modelDisplayName;
        s.effortLevel = optionalText(p.effortLevel);
        s.thinkingEnabled = p.thinkingEnabled;
        s.speedMode = optionalText(p.speedMode);
        s.planType = p.planType;
        s.source = "demo";
        s.sourceConfidence = SourceConfidence::high;
        out.push_back(std::move(s));
    }
}

} // namespace

DemoProvider::DemoProvider(Provider provider, const Clock& clock) : m_provider(provider), m_clock(clock) {}

ProviderHealth DemoProvider::health() const {
    return {ProviderHealth::State::demo, "Synthetic data", m_clock.now(), std::nullopt};
}

std::vector<UsageSnapshot> DemoProvider::history(Provider provider, Date now) {
    std::vector<UsageSnapshot> out;
    // Null series slots are skipped.
    for (const DemoSeries* series : ProviderRegistry::row(provider).demo.series)
        if (series)
            appendSeries(out, provider, *series, now);
    return out;
}

std::vector<UsageHistory::DayTokens> DemoProvider::dailySeries(Provider provider, int days) {
    static constexpr std::array<const char*, 7> kLabels{"04", "05", "06", "07", "08", "09", "10"};
    const auto& millions = ProviderRegistry::row(provider).demo.dailyMillions;
    // Days below 0 give an empty list and days above 7 stop at the fixed week; for example, 3
    // gives "04", "05" and "06".
    const int count = std::clamp(days, 0, 7);
    std::vector<UsageHistory::DayTokens> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i)
        out.push_back({kLabels[i], millions[i] * 1'000'000});
    return out;
}

} // namespace lumetra
