#include "core/Providers/DemoProvider.h"

#include "core/Platform/Crypto.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace lumetra {

namespace {

enum class Curve { power, straight };

struct Series {
    WindowKind window;
    double windowMinutes;
    int points;
    double resetAfter; // seconds from now
    double length;     // seconds from the first point to now; five-hour series start from their window
    double peak;       // used percent at the last point
    Curve curve;
    const char* limitId;
    const char* limitName;
};

struct Profile {
    const char* modelId;
    const char* modelDisplayName;
    std::optional<std::string> effortLevel;
    std::optional<bool> thinkingEnabled;
    std::optional<std::string> speedMode;
    const char* planType;
};

constexpr Series kCodexFiveHour{WindowKind::fiveHour, 300,           13, 12000, 6000, 22, Curve::power,
                                "codex-5h",           "5-hour limit"};
constexpr Series kCodexSevenDay{WindowKind::sevenDay, 10080,        10, 328320, 276480, 34, Curve::straight,
                                "codex-sevenDay",     "7-day range"};
constexpr Series kClaudeFiveHour{WindowKind::fiveHour, 300,           13, 10080, 7920, 28, Curve::power,
                                 "claude-5h",          "5-hour limit"};
constexpr Series kClaudeSevenDay{WindowKind::sevenDay, 10080,        10, 311040, 293760, 41, Curve::straight,
                                 "claude-sevenDay",    "7-day range"};
constexpr Series kGrokMonthly{WindowKind::monthly, 43200,          10, 2073600, 518400, 18, Curve::straight,
                              "grok-monthly",      "Monthly range"};
constexpr Series kCopilotMonthly{
    WindowKind::monthly, 43200, 10, 1641600, 950400, 46, Curve::straight, "copilot-monthly", "Monthly range"};

Profile profile(Provider provider) {
    switch (provider) {
    case Provider::codex:
        return {"gpt-5.5", "GPT-5.5", "medium", std::nullopt, "standard", "Pro"};
    case Provider::claude:
        return {"claude-opus-4-8", "Opus 4.8", "medium", true, std::nullopt, "Max"};
    case Provider::grok:
        return {"", "", std::nullopt, std::nullopt, std::nullopt, "Credits"};
    case Provider::copilot:
        break;
    }
    return {"", "", std::nullopt, std::nullopt, std::nullopt, "Pro"};
}

// One decimal, halves away from zero.
double tenths(double value) {
    return std::round(value * 10) / 10;
}

void appendSeries(std::vector<UsageSnapshot>& out, Provider provider, const Series& series, Date now) {
    const Profile p = profile(provider);
    const Date resetAt = addSeconds(now, series.resetAfter);
    double length = series.length;
    if (series.window == WindowKind::fiveHour) {
        // The window began five hours before its reset; show at most its last two hours.
        const double sinceStart = secondsBetween(addSeconds(resetAt, -18000), now) / 60;
        length = std::min(120.0, sinceStart) * 60;
    }
    const int last = series.points - 1;
    for (int k = 0; k <= last; ++k) {
        const double fraction = static_cast<double>(k) / last;
        const double shape = series.curve == Curve::power ? std::pow(fraction, 0.78) : fraction;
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
        s.effortLevel = p.effortLevel;
        s.thinkingEnabled = p.thinkingEnabled;
        s.speedMode = p.speedMode;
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
    switch (provider) {
    case Provider::codex:
        out.reserve(23);
        appendSeries(out, provider, kCodexFiveHour, now);
        appendSeries(out, provider, kCodexSevenDay, now);
        break;
    case Provider::claude:
        out.reserve(23);
        appendSeries(out, provider, kClaudeFiveHour, now);
        appendSeries(out, provider, kClaudeSevenDay, now);
        break;
    case Provider::grok:
        appendSeries(out, provider, kGrokMonthly, now);
        break;
    case Provider::copilot:
        appendSeries(out, provider, kCopilotMonthly, now);
        break;
    }
    return out;
}

std::vector<UsageHistory::DayTokens> DemoProvider::dailySeries(Provider provider, int days) {
    static constexpr std::array<const char*, 7> kLabels{"04", "05", "06", "07", "08", "09", "10"};
    static constexpr std::array<std::int64_t, 7> kCodex{9, 6, 14, 7, 12, 8, 5};
    static constexpr std::array<std::int64_t, 7> kOthers{12, 15, 9, 18, 11, 14, 10};
    const auto& millions = provider == Provider::codex ? kCodex : kOthers;
    const int count = std::clamp(days, 0, 7);
    std::vector<UsageHistory::DayTokens> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i)
        out.push_back({kLabels[i], millions[i] * 1'000'000});
    return out;
}

} // namespace lumetra
