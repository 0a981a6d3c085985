/*
 * Feeds the forecasting code a thousand random sets of readings, sound and damaged alike, and
 * checks that every number it returns is finite and every summary readable. Each round runs
 * ForecastEngine's forecast, selection and conservative paths for every provider, window kind and
 * basis. It then runs RecentQuotaForecast::project with each reading as the current one, and
 * BurnRateCalculator on the latest series. A fixed seed makes every run draw the same readings.
 */
#include "core/Forecasting/BurnRateCalculator.h"
#include "core/Forecasting/ForecastEngine.h"
#include "core/Forecasting/RecentQuotaForecast.h"

#include "support/Readings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using namespace lumetra;
using namespace lumetra::testing;

namespace {

// Random working sets mixing plausible readings with damaged ones: percentages that are not numbers or
// far out of range, readings from the future, repeated timestamps, reset times that jump back and forth,
// odd window lengths.
class RandomReadings {
public:
    // The seed fixes the whole sequence, so a failing round can be replayed.
    explicit RandomReadings(unsigned seed) : m_rng(seed) {}

    std::vector<UsageSnapshot> next() {
        std::vector<UsageSnapshot> out;
        // Zero to 40 readings; an empty set must still give sound output.
        const int count = pick(0, 40);
        const Provider provider = static_cast<Provider>(pick(0, 3));
        const WindowKind window = static_cast<WindowKind>(pick(0, 4));
        double clock = -uniform(0, 20 * 24 * 3600);
        const double resetBase = uniform(-3 * 3600, 8 * 24 * 3600);
        for (int i = 0; i < count; ++i) {
            // Mostly one provider window so that series form; sometimes another.
            Reading r(chance(0.8) ? provider : static_cast<Provider>(pick(0, 3)),
                      chance(0.8) ? window : static_cast<WindowKind>(pick(0, 4)));
            // The clock starts up to 20 days before kNow and only moves forward. 10 % of readings
            // keep the previous timestamp, giving repeats.
            if (!chance(0.1))
                clock += uniform(0, chance(0.5) ? 1800 : 6 * 3600);
            // 3 % of timestamps lie ±9e9 Unix seconds out, 5 % fall up to two hours after kNow,
            // and the rest follow the clock.
            r.at(chance(0.03) ? extremeDate() : secondsFromNow(chance(0.05) ? uniform(0, 7200) : clock));
            r.used(percent());
            if (chance(0.2))
                r.remaining(percent());
            // Resets cluster around one base between 3 h before and 8 days after kNow. 20 % jump
            // up to 1e5 s either way and 2 % are extreme.
            if (chance(0.85))
                r.resets(chance(0.02) ? extremeDate()
                                      : secondsFromNow(resetBase + (chance(0.2) ? uniform(-1e5, 1e5) : 0)));
            if (chance(0.85))
                r.windowMinutes(minutes());
            if (chance(0.3))
                r.account(chance(0.5) ? "a" : "b");
            if (chance(0.3))
                r.limitId(std::array{"codex", "claude-sevenDay", "x"}[pick(0, 2)]);
            if (chance(0.2))
                r.limitName(chance(0.5) ? "n" : "m");
            if (chance(0.05))
                r.limitReached();
            if (chance(0.3))
                r.source("claude.oauth");
            r.confidence(static_cast<SourceConfidence>(pick(0, 2)));
            out.push_back(r);
        }
        return out;
    }

private:
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_rng); }
    double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(m_rng); }
    bool chance(double p) { return std::bernoulli_distribution(p)(m_rng); }

    // One value in ten comes from a list of non-numbers, infinities, huge, tiny and boundary
    // values. The rest fall between −5 and 120, so ordinary readings also stray past 0 and 100.
    double percent() {
        constexpr double inf = std::numeric_limits<double>::infinity();
        constexpr double max = std::numeric_limits<double>::max();
        if (chance(0.1)) {
            const double odd[] = {std::nan(""), inf,    -inf, max, -max, 1e300,
                                  -1e300,       1e-300, 0,    100, 1000, -50};
            return odd[pick(0, 11)];
        }
        return uniform(-5, 120);
    }
    // 15 % are odd lengths: zero, negative, NaN, infinite, huge, or a value outside the usual
    // three. Otherwise it picks one of 300, 10,080 or 43,200 minutes.
    double minutes() {
        if (chance(0.15)) {
            const double odd[] = {0, -60, std::nan(""), std::numeric_limits<double>::infinity(), 1e300, 8640};
            return odd[pick(0, 5)];
        }
        const double usual[] = {300, 10080, 43200};
        return usual[pick(0, 2)];
    }
    Date extremeDate() { return fromUnixSeconds(chance(0.5) ? -9e9 : 9e9); }

    std::mt19937 m_rng;
};

void expectFinite(const std::optional<double>& value, const char* field) {
    if (value) {
        EXPECT_TRUE(std::isfinite(*value)) << field << " = " << *value;
    }
}

// A duration is checked through its count.
void expectFinite(const std::optional<Seconds>& value, const char* field) {
    if (value)
        expectFinite(value->count(), field);
}

void expectFinite(const std::vector<ForecastCurvePoint>& curve) {
    for (const auto& point : curve)
        EXPECT_TRUE(std::isfinite(point.usedPercent)) << "curve point " << point.usedPercent;
}

// Beyond finiteness, remaining use at reset is never negative, the status is always decided, and
// the summary is non-empty and never prints a non-number.
void expectSound(const ForecastResult& f) {
    expectFinite(f.currentUsedPercent, "currentUsedPercent");
    expectFinite(f.currentRemainingPercent, "currentRemainingPercent");
    expectFinite(f.timeUntilReset, "timeUntilReset");
    expectFinite(f.burnRatePercentPerHour, "burnRatePercentPerHour");
    expectFinite(f.projectedUsedAtReset, "projectedUsedAtReset");
    expectFinite(f.projectedRemainingAtReset, "projectedRemainingAtReset");
    expectFinite(f.estimatedTimeToLimit, "estimatedTimeToLimit");
    expectFinite(f.usualProjectedUsedAtReset, "usualProjectedUsedAtReset");
    if (f.projectedCurve)
        expectFinite(*f.projectedCurve);
    if (f.projectedRemainingAtReset) {
        EXPECT_GE(*f.projectedRemainingAtReset, 0);
    }
    EXPECT_NE(f.status, ForecastStatus::unknown);
    EXPECT_FALSE(f.humanSummary.empty());
    for (const char* bad : {"nan", "inf", "NaN", "Inf"})
        EXPECT_EQ(f.humanSummary.find(bad), std::string::npos) << f.humanSummary;
}

} // namespace

TEST(ForecastProperty, NoOutputIsEverNotANumber) {
    RandomReadings random(20261216);
    for (int round = 0; round < 1000; ++round) {
        const auto readings = random.next();
        SCOPED_TRACE(round);
        for (auto provider : allCases<Provider>())
            for (auto window : allCases<WindowKind>())
                for (auto basis : allCases<ForecastBasis>()) {
                    expectSound(ForecastEngine::forecast(provider, window, readings, basis, kNow));
                    const auto selected =
                        ForecastEngine::selection(provider, window, readings, basis, kNow, true);
                    expectSound(selected.forecast);
                    if (selected.calibration) {
                        expectFinite(selected.calibration->projectedUsedAtReset, "calibration");
                        expectFinite(selected.calibration->quotaHistoryDays, "quotaHistoryDays");
                        expectFinite(selected.calibration->projectedCurve);
                    }
                    // The conservative path is checked on a copy of each selected forecast with
                    // its basis set to smart.
                    ForecastResult smart = selected.forecast;
                    smart.basis = ForecastBasis::smart;
                    expectSound(ForecastEngine::conservative(smart, readings, kNow));
                }
        for (const auto& current : readings)
            if (const auto projection = RecentQuotaForecast::project(current, readings, kNow)) {
                expectFinite(projection->projectedUsedAtReset, "recent projection");
                expectFinite(projection->observedDays, "observedDays");
                expectFinite(projection->projectedCurve);
            }
        const auto series = BurnRateCalculator::latestSeries(readings);
        for (auto basis : allCases<ForecastBasis>())
            if (const auto rate = BurnRateCalculator::burnRate(series, basis, kNow))
                expectFinite(rate->percentPerHour, "percentPerHour");
        // Stops after the first failing round so its trace is not buried under later ones.
        if (::testing::Test::HasFailure())
            break;
    }
}
