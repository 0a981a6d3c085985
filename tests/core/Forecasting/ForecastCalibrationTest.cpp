/*
 * Exercises ForecastCalibration, which follows each key's current quota window through observe
 * calls and settles it when a later observation shows a new window. From windows tracked for more
 * than two days it learns a correction factor out of the projection and the peak. Factors and
 * accuracy samples are kept in two JSON files in the data folder. The Calibration helper drives
 * one store over a temporary home with a manual clock and moves the reset a week forward per
 * window, so files, restarts and timing can be checked without waiting. factor hands out the
 * learned value only once the validation rules tested here accept it.
 */
#include "core/Forecasting/ForecastCalibration.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <functional>
#include <memory>

using namespace lumetra;
using lumetra::testing::readText;
using lumetra::testing::TempHome;
namespace fs = std::filesystem;
using Sample = ForecastCalibration::Sample;

namespace {

constexpr double kDay = 86400;
// Every observation in these tests goes to this one key.
const std::string kKey = "claude-long";

// One calibration store over a fresh data folder, driven in virtual time through successive weekly
// windows.
class Calibration {
public:
    Calibration() {
        fs::create_directories(folder());
        // The store is built here, before any test plants files. The tests that write files
        // afterwards expect the store to see their contents.
        open();
    }
    fs::path folder() const { return m_home.dataFolder(); }
    fs::path factorsFile() const { return folder() / "forecast-calibration.json"; }
    fs::path samplesFile() const { return folder() / "forecast-accuracy.json"; }
    // A new store over the same files: what a restart of the application sees.
    void open() { m_store = std::make_unique<ForecastCalibration>(folder(), clock); }
    ForecastCalibration& store() { return *m_store; }

    // resetShift moves the reported reset time away from the current window's, which is how the
    // rollover cases report a later or earlier reset.
    void observe(double used, std::optional<double> predicted, double resetShift = 0) {
        m_store->observe(kKey, addSeconds(m_reset, resetShift), used, predicted);
    }
    // Observes the current window with these (used, projection) pairs, one every hour from now on, and
    // leaves the clock `trackedSeconds` after the first of them.
    void track(const std::vector<std::pair<double, std::optional<double>>>& observations,
               double trackedSeconds) {
        const Date start = clock.now();
        for (const auto& [used, predicted] : observations) {
            observe(used, predicted);
            clock.advance(Seconds(3600));
        }
        // Setting the clock afterwards makes the tracked span exactly trackedSeconds from the
        // first observation, however many hourly steps were taken.
        clock.set(addSeconds(start, trackedSeconds));
    }
    // The first observation of the next window: settles the current one.
    void rollOver() {
        // Moving the reset a week forward and reporting use 0 marks the next window, and that
        // observation also starts tracking it.
        m_reset = addSeconds(m_reset, 7 * kDay);
        observe(0, std::nullopt);
    }
    // Tracks a whole window from its first observation to the next window's first one.
    void window(double predicted, double peak, double trackedSeconds = 3 * kDay) {
        // Makes two observations an hour apart, 0 then the peak, with the same projection. The
        // rollover then settles the window, by default three days after the first observation.
        track({{0, predicted}, {peak, predicted}}, trackedSeconds);
        rollOver();
    }

    nlohmann::json factors() const { return nlohmann::json::parse(readText(factorsFile())); }
    nlohmann::json samples() const { return nlohmann::json::parse(readText(samplesFile())); }

    // Virtual time starts at reference second 800,000,000, which is the evidenceStartedAt seen in
    // the file test. The first reset is five days later.
    ManualClock clock{fromReferenceSeconds(800'000'000)};

private:
    TempHome m_home;
    std::unique_ptr<ForecastCalibration> m_store;
    Date m_reset = fromReferenceSeconds(800'000'000 + 5 * kDay);
};

// Each sample predicts 50 and reaches 50 + error, so its error (actual minus predicted) is the
// given value. Its time is left default.
std::vector<Sample> samplesWithErrors(const std::vector<double>& errors) {
    std::vector<Sample> samples;
    for (double error : errors)
        samples.push_back({Date{}, 50, 50 + error});
    return samples;
}

} // namespace

TEST(ForecastCalibration, MedianAbsoluteError) {
    struct Case {
        std::vector<double> errors;
        std::optional<double> median;
    };
    // These are medians of absolute errors. {2, 8, 30} gives 8, {2, 8, 30, 40} averages the middle
    // two to 19, and no samples give no median.
    const Case cases[] = {{{2, -8, 30}, 8}, {{2, 8, -30, 40}, 19}, {{}, std::nullopt}, {{-5}, 5}};
    for (const auto& c : cases)
        EXPECT_EQ(ForecastCalibration::medianAbsError(samplesWithErrors(c.errors)), c.median);
}

TEST(ForecastCalibration, ValidatedFactor) {
    const Date started = fromReferenceSeconds(1);
    struct Case {
        const char* name;
        double raw;
        int count;
        std::vector<double> errors;
        std::optional<Date> evidenceStartedAt;
        double factor;
    };
    // A factor is handed out only with an evidence start, at least two learned windows, at least
    // two samples and a median absolute error of at most 20. It is then clamped into 0.7 to 1.5;
    // otherwise the result is 1.
    const Case cases[] = {
        {"no evidence start", 1.3, 2, {1, 2}, std::nullopt, 1.0},
        {"one learned window", 1.3, 1, {1, 2}, started, 1.0},
        {"one sample", 1.3, 2, {1}, started, 1.0},
        {"median error exactly 20", 1.3, 2, {20, 20}, started, 1.3},
        {"median error above 20", 1.3, 2, {20, 21}, started, 1.0},
        {"clamped above", 2.0, 5, {0, 0, 0}, started, 1.5},
        {"clamped below", 0.1, 5, {0, 0, 0}, started, 0.7},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ForecastCalibration::validatedFactor(c.raw, c.count, samplesWithErrors(c.errors),
                                                       c.evidenceStartedAt),
                  c.factor)
            << c.name;
}

TEST(ForecastCalibration, LearnsSettledWindows) {
    struct Case {
        const char* name;
        std::vector<std::pair<double, std::optional<double>>> observations;
        double trackedSeconds;
        std::optional<double> factor; // none: the window is not learned
        double predicted = 0, actual = 0;
    };
    // Each expected factor equals 1 + 0.4 × (peak ÷ projection − 1), clamped into 0.7 to 1.5. So
    // 50 → 100 gives 1.4, 20 → 60 would give 1.8 and 50 → 0 would give 0.6. A window is learned
    // only with more than two days of tracking and a projection above 1. The first such projection
    // is kept, capped at 100, and the peak is the highest use seen.
    const Case cases[] = {
        {"tracked exactly two days", {{0, 50}, {100, 50}}, 2 * kDay, std::nullopt},
        {"tracked a little longer", {{0, 50}, {100, 50}}, 2 * kDay + 1, 1.4, 50, 100},
        {"ratio 3 is clamped", {{0, 20}, {60, 20}}, 3 * kDay, 1.5, 20, 60},
        {"ratio 0 is clamped", {{0, 50}, {0, 50}}, 3 * kDay, 0.7, 50, 0},
        {"projection of 1 is never learned", {{0, 1}, {50, 1}}, 3 * kDay, std::nullopt},
        {"no projection is never learned", {{0, std::nullopt}, {50, std::nullopt}}, 3 * kDay, std::nullopt},
        {"projection of 150 is remembered as 100", {{0, 150}, {100, 150}}, 3 * kDay, 1.0, 100, 100},
        {"the first projection above 1 stays", {{0, 0.5}, {10, 40}, {80, 70}}, 3 * kDay, 1.4, 40, 80},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Calibration calibration;
        calibration.track(c.observations, c.trackedSeconds);
        EXPECT_FALSE(fs::exists(calibration.factorsFile())) << "tracking alone writes nothing";
        const Date settledAt = calibration.clock.now();
        calibration.rollOver();
        if (!c.factor) {
            EXPECT_FALSE(fs::exists(calibration.factorsFile()));
            EXPECT_FALSE(fs::exists(calibration.samplesFile()));
            continue;
        }
        // The evidence start is the first observation, found as the settle time minus the tracked
        // span.
        const double started = toReferenceSeconds(settledAt) - c.trackedSeconds;
        EXPECT_EQ(calibration.factors(),
                  nlohmann::json::parse(R"({"claude-long":{"factor":)" + nlohmann::json(*c.factor).dump() +
                                        R"(,"count":1,"evidenceStartedAt":)" +
                                        nlohmann::json(started).dump() + "}}"));
        EXPECT_EQ(calibration.samples(),
                  nlohmann::json::parse(R"({"claude-long":[{"at":)" +
                                        nlohmann::json(toReferenceSeconds(settledAt)).dump() +
                                        R"(,"predicted":)" + nlohmann::json(c.predicted).dump() +
                                        R"(,"actual":)" + nlohmann::json(c.actual).dump() + "}]}"));
        // One learned window is not enough to hand the factor out.
        EXPECT_EQ(calibration.store().factor(kKey), 1.0);
    }
}

TEST(ForecastCalibration, FilesAreCompactWithReferenceDates) {
    Calibration calibration;
    calibration.window(50, 100);
    const std::string text = readText(calibration.factorsFile());
    // Keys come out sorted, without spaces, with dates as reference seconds. The window starts at
    // 800,000,000 and settles three days (259,200 s) later, at 800,259,200.
    EXPECT_EQ(text, R"({"claude-long":{"count":1,"evidenceStartedAt":800000000.0,"factor":1.4}})");
    EXPECT_EQ(readText(calibration.samplesFile()),
              R"({"claude-long":[{"actual":100.0,"at":800259200.0,"predicted":50.0}]})");
}

TEST(ForecastCalibration, RolloverNeedsADropOfMoreThan25PointsOrALaterReset) {
    struct Case {
        const char* name;
        double used;
        double resetShift;
        bool rollover;
    };
    // After a reading of 60, only a fall of more than 25 points or a reset more than 3600 s later
    // starts a new window. An earlier reset does not.
    const Case cases[] = {
        {"drop of 25 points", 35, 0, false},       {"drop of 26 points", 34, 0, true},
        {"reset 3600 s later", 60, 3600, false},   {"reset 3601 s later", 60, 3601, true},
        {"reset a day earlier", 60, -kDay, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Calibration calibration;
        calibration.track({{60, 50}}, 3 * kDay);
        calibration.observe(c.used, 50, c.resetShift);
        // A rollover after three days with a projection learns, and learning writes the files.
        EXPECT_EQ(fs::exists(calibration.factorsFile()), c.rollover);
    }
}

TEST(ForecastCalibration, HandsOutTheFactorFromTheSecondAccurateWindow) {
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> windows; // (projection, peak)
        double factor;
    };
    // Windows of 50 → 60 and 50 → 70 give steps of 1.08 and 1.16, and the factor is their product.
    // Two 50 → 70 windows have errors of 20 and 20, a median still within 20. Errors of 20 and 22
    // give a median of 21, so the factor stays 1.
    const Case cases[] = {
        {"two windows within 20 points", {{50, 60}, {50, 70}}, 1.08 * 1.16},
        {"median error exactly 20", {{50, 70}, {50, 70}}, 1.16 * 1.16},
        {"median error above 20", {{50, 70}, {50, 72}}, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Calibration calibration;
        for (const auto& [predicted, peak] : c.windows)
            calibration.window(predicted, peak);
        EXPECT_NEAR(calibration.store().factor(kKey), c.factor, 1e-12);
        calibration.open(); // the factor survives a restart
        EXPECT_NEAR(calibration.store().factor(kKey), c.factor, 1e-12);
    }
}

TEST(ForecastCalibration, PoorAccuracyRestartsTheKeyInsteadOfLearning) {
    Calibration calibration;
    calibration.window(50, 100);
    calibration.window(50, 100);
    const std::string samplesBefore = readText(calibration.samplesFile());
    ASSERT_EQ(calibration.factors()[kKey]["count"], 2);
    // This window would again miss by 50. With the key's median error already at 50, settling it
    // restarts the key at count 0, with evidence starting at the rollover time, and adds no
    // sample.
    calibration.track({{100, 50}}, 3 * kDay);
    const Date restartedAt = calibration.clock.now();
    calibration.rollOver();
    EXPECT_EQ(calibration.factors(),
              nlohmann::json::parse(R"({"claude-long":{"factor":1.0,"count":0,"evidenceStartedAt":)" +
                                    nlohmann::json(toReferenceSeconds(restartedAt)).dump() + "}}"));
    EXPECT_EQ(readText(calibration.samplesFile()), samplesBefore) << "the restarted window is not learned";
    EXPECT_EQ(calibration.store().factor(kKey), 1.0);

    // The new run learns from its own samples only.
    calibration.clock.advance(Seconds(60));
    calibration.window(50, 60);
    calibration.window(50, 60);
    // Two 50 → 60 windows each give 1.08. The errors of 50 from before the restart no longer keep
    // the factor from being handed out.
    EXPECT_NEAR(calibration.store().factor(kKey), 1.08 * 1.08, 1e-12);
}

TEST(ForecastCalibration, RestartAndStopTrackingForgetTheCurrentWindow) {
    struct Case {
        const char* name;
        std::function<void(Calibration&)> interrupt;
    };
    const Case cases[] = {
        {"application restart", [](Calibration& c) { c.open(); }},
        {"stop tracking", [](Calibration& c) { c.store().stopTracking(kKey); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Calibration calibration;
        calibration.track({{0, 50}, {100, 50}}, 3 * kDay);
        // Either interruption drops the tracked window and its peak of 100, so nothing is written
        // even though three days have passed.
        c.interrupt(calibration);
        EXPECT_FALSE(fs::exists(calibration.factorsFile()));
        calibration.observe(100, 50); // tracks the window anew from here
        calibration.clock.advance(Seconds(kDay));
        calibration.rollOver(); // tracked for a day only: dropped
        EXPECT_FALSE(fs::exists(calibration.factorsFile()));
        EXPECT_FALSE(fs::exists(calibration.samplesFile()));
    }
}

TEST(ForecastCalibration, ObservationWithoutResetTimeChangesNothing) {
    Calibration calibration;
    calibration.track({{0, 50}, {100, 50}}, 3 * kDay);
    // Use 0 here is a fall of 100 points, yet with no reset time the observation is ignored. The
    // earlier window still settles as 50 → 100, factor 1.4.
    calibration.store().observe(kKey, std::nullopt, 0, 50);
    calibration.rollOver();
    EXPECT_EQ(calibration.factors()[kKey]["factor"], 1.4) << "the window was still tracked";
}

TEST(ForecastCalibration, LoadingDropsLongRunsAndKeepsTheNewestSamples) {
    Calibration calibration;
    // Stored errors: five of 100 then five of 0. Over all ten the median would be 50; the newest eight
    // give 0, so the factor counts.
    nlohmann::json samples = nlohmann::json::array();
    for (int i = 0; i < 10; ++i)
        samples.push_back(
            {{"at", 100 + i}, {"predicted", 50}, {"actual", i < 5 ? 150 : 50}, {"extra", true}});
    std::ofstream(calibration.samplesFile()) << nlohmann::json{{"claude-long", samples}}.dump();
    // The entry with count 60 loads, while codex-long with 61 is dropped. Unknown fields such as
    // note and extra are ignored.
    std::ofstream(calibration.factorsFile())
        << R"({"claude-long":{"factor":1.2,"count":60,"evidenceStartedAt":0,"note":"x"},)"
           R"("codex-long":{"factor":1.3,"count":61,"evidenceStartedAt":0}})";
    // Factor 1.2 is handed out: count 60, an evidence start of 0, and the newest eight samples all
    // have error 0.
    EXPECT_EQ(calibration.store().factor(kKey), 1.2);
    EXPECT_EQ(calibration.store().factor("codex-long"), 1.0);

    calibration.window(50, 50); // a save rewrites both files from the loaded tables
    auto factors = calibration.factors();
    EXPECT_FALSE(factors.contains("codex-long"));
    EXPECT_EQ(factors[kKey]["count"], 61);
    auto kept = calibration.samples()[kKey];
    ASSERT_EQ(kept.size(), 8u);
    // The ten loaded samples plus the new one keep only the newest eight: times 103 to 109, with
    // the just-settled window last.
    EXPECT_EQ(kept[0]["at"], 103);
    EXPECT_EQ(kept[7]["predicted"], 50);
}

TEST(ForecastCalibration, OneBadEntryEmptiesTheWholeFile) {
    // Each text breaks the factors file in one way: an entry without factor, a date given as text,
    // a fractional count, an array at the top, or text that is not JSON.
    const char* broken[] = {
        R"({"claude-long":{"factor":1.2,"count":5,"evidenceStartedAt":0},"codex-long":{"count":5}})",
        R"({"claude-long":{"factor":1.2,"count":5,"evidenceStartedAt":"yesterday"}})",
        R"({"claude-long":{"factor":1.2,"count":5.5,"evidenceStartedAt":0}})",
        R"([1,2])",
        "not json",
    };
    for (const char* text : broken) {
        Calibration calibration;
        std::ofstream(calibration.samplesFile())
            << R"({"claude-long":[{"at":1,"predicted":50,"actual":50},{"at":2,"predicted":50,"actual":50}]})";
        std::ofstream(calibration.factorsFile()) << text;
        // The good samples do not help: one bad entry discards the whole factors table, so the
        // factor falls back to 1.
        EXPECT_EQ(calibration.store().factor(kKey), 1.0) << text;
    }
    Calibration calibration;
    // The second sample lacks predicted and actual, which empties the samples and leaves fewer
    // than two.
    std::ofstream(calibration.samplesFile())
        << R"({"claude-long":[{"at":1,"predicted":50,"actual":50},{"at":2}]})";
    std::ofstream(calibration.factorsFile())
        << R"({"claude-long":{"factor":1.2,"count":5,"evidenceStartedAt":0}})";
    EXPECT_EQ(calibration.store().factor(kKey), 1.0) << "a bad sample empties the samples";
}

TEST(ForecastCalibration, ResetForgetsEverything) {
    Calibration calibration;
    calibration.window(50, 60);
    calibration.window(50, 60);
    // A third window is still being tracked when reset is called.
    calibration.track({{0, 50}, {100, 50}}, 3 * kDay);
    ASSERT_NE(calibration.store().factor(kKey), 1.0);
    EXPECT_TRUE(calibration.store().reset());
    EXPECT_EQ(readText(calibration.factorsFile()), "{}");
    EXPECT_EQ(readText(calibration.samplesFile()), "{}");
    EXPECT_EQ(calibration.store().factor(kKey), 1.0);
    calibration.rollOver(); // the tracked window was forgotten too
    EXPECT_EQ(readText(calibration.factorsFile()), "{}");
}

TEST(ForecastCalibration, ResetReportsAFailedWrite) {
    Calibration calibration;
    calibration.window(50, 60);
    calibration.window(50, 60);
    fs::remove(calibration.samplesFile());
    fs::create_directory(calibration.samplesFile()); // a folder cannot be replaced by a file
    // The samples file cannot be written, so reset returns false. The factors file is still
    // emptied and the factor in memory is back to 1.
    EXPECT_FALSE(calibration.store().reset());
    EXPECT_EQ(readText(calibration.factorsFile()), "{}");
    EXPECT_EQ(calibration.store().factor(kKey), 1.0);
}
