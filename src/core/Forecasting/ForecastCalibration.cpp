/*
 * Learns a per-key correction factor for forecasts. At each window rollover it compares the peak
 * use the window reached with the projection remembered for it, and keeps factors and recent
 * accuracy samples in two JSON files. observe() keeps an in-memory track per key; on rollover it
 * either restarts the key's evidence or nudges the factor and records a sample. factor() answers
 * 1.0 unless the key has enough recent samples with a small median error. Both tables load lazily
 * on first use, and factor, unreadable, observe, stopTracking and reset hold m_lock around them.
 */
#include "core/Forecasting/ForecastCalibration.h"

#include "core/Platform/Files.h"
#include "core/Platform/WriteOutcomes.h"
#include "core/Storage/StoredFile.h"
#include "core/Utilities/JSONFileText.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace lumetra {

namespace {

constexpr double kProjectionCap = 100;
constexpr double kLeastProjection = 1;
// A window counts as rolled over when use falls more than 25 points below its peak, or the reset
// time moves later by more than an hour.
constexpr double kRolloverDrop = 25;
constexpr double kRolloverResetMove = 3600;
// A track must have run two days before its rollover may teach the factor.
constexpr double kLeastTrackingSeconds = 172800;
// Each rollover moves the factor 40% of the way toward the observed ratio: with factor 1.0, peak
// 60 and prediction 50, the ratio 1.2 gives 1.08.
constexpr double kLearningRate = 0.4;
constexpr double kLowestFactor = 0.7;
constexpr double kHighestFactor = 1.5;
constexpr std::size_t kSamplesKept = 8;
constexpr int kLeastLearned = 2;
// A median error above 20 points over the current evidence makes factor() fall back to 1.0.
constexpr double kLargestMedianError = 20;
// Loaded entries with a count above this are dropped.
constexpr int kLargestStoredCount = 60;
constexpr std::uint64_t kMaxFileBytes = 16u << 20;

// For example, 2.0 becomes 1.5 and 0.5 becomes 0.7.
double clampFactor(double factor) {
    return std::min(std::max(factor, kLowestFactor), kHighestFactor);
}

// A whole number, also when written with a zero fraction.
std::optional<long long> wholeNumber(const nlohmann::json& value) {
    if (value.is_number_integer())
        return value.get<long long>();
    if (value.is_number_float()) {
        double number = value.get<double>();
        // The 9e15 bound stays below 2^53, where doubles hold every whole number exactly and the
        // conversion cannot overflow. For example, 60.0 gives 60 and 60.5 gives nothing.
        if (std::isfinite(number) && std::trunc(number) == number && std::fabs(number) < 9.0e15)
            return static_cast<long long>(number);
    }
    return std::nullopt;
}

std::optional<double> number(const nlohmann::json& object, const char* key) {
    auto member = object.find(key);
    if (member == object.end() || !member->is_number())
        return std::nullopt;
    return member->get<double>();
}

// The file's object, with `decoding` set up to set the file aside unless the caller accepts what is in it.
std::optional<nlohmann::json> readObject(StoredFile& file, std::optional<StoredFile::Decoding>& decoding) {
    auto read = file.read();
    if (read.status != StoredFile::Status::ok)
        return std::nullopt;
    nlohmann::json json = JSONFileText::parse(read.data);
    // Set up before the object check, so content that parses to something other than an object is
    // also set aside.
    decoding.emplace(file, std::move(read.data));
    if (!json.is_object())
        return std::nullopt;
    return json;
}

} // namespace

ForecastCalibration::ForecastCalibration(std::filesystem::path directory, const Clock& clock)
    : m_fileURL(directory / kFileName), m_samplesURL(directory / kSamplesFileName),
      m_file(m_fileURL, "forecast calibration", kMaxFileBytes),
      m_samplesFile(m_samplesURL, "forecast accuracy", kMaxFileBytes), m_clock(clock) {}

// One bad entry makes the whole file count as empty.
std::map<std::string, ForecastCalibration::Stat>& ForecastCalibration::stats() {
    if (m_stats)
        return *m_stats;
    // Emplaced first, so every early return leaves an empty table and the file is never read again
    // this run.
    m_stats.emplace();
    std::optional<StoredFile::Decoding> decoding;
    auto json = readObject(m_file, decoding);
    if (!json)
        return *m_stats;
    std::map<std::string, Stat> loaded;
    for (const auto& [key, value] : json->items()) {
        // Returning before accept() drops everything loaded so far and leaves the file to be set
        // aside.
        if (!value.is_object())
            return *m_stats;
        auto factor = number(value, "factor");
        auto count = value.contains("count") ? wholeNumber(value["count"]) : std::nullopt;
        if (!factor || !count)
            return *m_stats;
        // The count is clamped into int range; the kLargestStoredCount check below still sees the
        // unclamped value.
        Stat stat{*factor, static_cast<int>(std::clamp<long long>(*count, INT32_MIN, INT32_MAX)),
                  std::nullopt};
        if (value.contains("evidenceStartedAt")) {
            auto started = number(value, "evidenceStartedAt");
            if (!started)
                return *m_stats;
            stat.evidenceStartedAt = fromReferenceSeconds(*started);
        }
        // Counts that ran this high come from a run that never restarted; start them over.
        if (*count <= kLargestStoredCount)
            loaded[key] = stat;
    }
    // Reached only once every entry has parsed. A non-empty json implies readObject emplaced the
    // decoding.
    decoding->accept();
    *m_stats = std::move(loaded);
    return *m_stats;
}

std::map<std::string, std::vector<ForecastCalibration::Sample>>& ForecastCalibration::samples() {
    if (m_samples)
        return *m_samples;
    m_samples.emplace();
    std::optional<StoredFile::Decoding> decoding;
    auto json = readObject(m_samplesFile, decoding);
    if (!json)
        return *m_samples;
    std::map<std::string, std::vector<Sample>> loaded;
    for (const auto& [key, list] : json->items()) {
        if (!list.is_array())
            return *m_samples;
        std::vector<Sample> kept;
        for (const auto& entry : list) {
            if (!entry.is_object())
                return *m_samples;
            auto at = number(entry, "at"), predicted = number(entry, "predicted"),
                 actual = number(entry, "actual");
            if (!at || !predicted || !actual)
                return *m_samples;
            kept.push_back({fromReferenceSeconds(*at), *predicted, *actual});
        }
        // Entries are appended oldest first, so this keeps the newest 8: a list of 11 loses its
        // first 3.
        if (kept.size() > kSamplesKept)
            kept.erase(kept.begin(), kept.end() - kSamplesKept);
        loaded[key] = std::move(kept);
    }
    decoding->accept();
    *m_samples = std::move(loaded);
    return *m_samples;
}

std::vector<ForecastCalibration::Sample> ForecastCalibration::evidence(const Stat& stat,
                                                                       const std::string& key) {
    std::vector<Sample> result;
    // A stat without an evidence start has no evidence, whatever samples exist.
    if (!stat.evidenceStartedAt)
        return result;
    auto found = samples().find(key);
    if (found == samples().end())
        return result;
    for (const auto& sample : found->second)
        if (sample.at >= *stat.evidenceStartedAt)
            result.push_back(sample);
    return result;
}

std::optional<double> ForecastCalibration::medianAbsError(const std::vector<Sample>& samples) {
    if (samples.empty())
        return std::nullopt;
    std::vector<double> errors;
    errors.reserve(samples.size());
    for (const auto& sample : samples)
        errors.push_back(std::fabs(sample.actual - sample.predicted));
    std::sort(errors.begin(), errors.end());
    std::size_t middle = errors.size() / 2;
    // For example, errors 2, 5, 9 and 30 give (5 + 9) / 2 = 7.
    return errors.size() % 2 == 1 ? errors[middle] : (errors[middle - 1] + errors[middle]) / 2;
}

double ForecastCalibration::validatedFactor(double rawFactor, int sampleCount,
                                            const std::vector<Sample>& samples,
                                            std::optional<Date> evidenceStartedAt) {
    // The learned factor is used only after at least 2 learned rollovers and at least 2 samples in
    // the current run.
    if (!evidenceStartedAt || sampleCount < kLeastLearned || samples.size() < std::size_t(kLeastLearned))
        return 1.0;
    auto error = medianAbsError(samples);
    // For example, a median error of 25 points disables the factor.
    if (!error || *error > kLargestMedianError)
        return 1.0;
    return clampFactor(rawFactor);
}

double ForecastCalibration::factor(const std::string& key) {
    std::lock_guard lock(m_lock);
    auto found = stats().find(key);
    if (found == stats().end())
        return 1.0;
    const Stat& stat = found->second;
    return validatedFactor(stat.factor, stat.count, evidence(stat, key), stat.evidenceStartedAt);
}

std::optional<ForecastCalibration::Unreadable> ForecastCalibration::unreadable() {
    std::lock_guard lock(m_lock);
    // Loads both tables first, so each file's unreadable state reflects a read attempt.
    stats();
    samples();
    if (auto reason = m_file.unreadable())
        return Unreadable{m_fileURL, *reason};
    if (auto reason = m_samplesFile.unreadable())
        return Unreadable{m_samplesURL, *reason};
    return std::nullopt;
}

bool ForecastCalibration::shouldRestart(const Stat& stat, const std::string& key) {
    // A stat without an evidence start is restarted at its next rollover.
    if (!stat.evidenceStartedAt)
        return true;
    // A key still below two learned rollovers keeps learning rather than restarting.
    if (stat.count < kLeastLearned)
        return false;
    auto run = evidence(stat, key);
    // Two learned rollovers but fewer than two samples in the run means the evidence does not back
    // the factor, so it starts over.
    if (run.size() < std::size_t(kLeastLearned))
        return true;
    auto error = medianAbsError(run);
    return error && *error > kLargestMedianError;
}

void ForecastCalibration::observe(const std::string& key, std::optional<Date> resetAt, double currentUsed,
                                  std::optional<double> predictedFinalUsed) {
    if (!resetAt)
        return;
    const Date now = m_clock.now();
    std::lock_guard lock(m_lock);
    // A missing prediction is remembered as 0, and projections above 100 as 100.
    const double remembered = predictedFinalUsed ? std::min(*predictedFinalUsed, kProjectionCap) : 0;
    const Track fresh{*resetAt, remembered, currentUsed, now};

    auto tracked = m_tracking.find(key);
    if (tracked == m_tracking.end()) {
        // The first reading for a key only starts its track.
        m_tracking[key] = fresh;
        return;
    }
    Track& track = tracked->second;
    // For example, a peak of 80 and a current 50 rolls over (80 − 25 > 50), as does a reset moved
    // two hours later.
    const bool rolledOver = track.peakUsed - kRolloverDrop > currentUsed ||
                            toUnixSeconds(*resetAt) - toUnixSeconds(track.resetAt) > kRolloverResetMove;
    if (!rolledOver) {
        track.peakUsed = std::max(track.peakUsed, currentUsed);
        track.resetAt = *resetAt;
        // Only the first meaningful projection of a window is kept; later ones do not overwrite
        // it.
        if (predictedFinalUsed && track.predicted <= kLeastProjection && remembered > kLeastProjection)
            track.predicted = remembered;
        return;
    }

    auto stat = stats().find(key);
    if (stat != stats().end() && shouldRestart(stat->second, key)) {
        // A restart discards this window's result: factor 1.0, count 0, and evidence counted from
        // now.
        stat->second = Stat{1.0, 0, now};
        save();
    } else if (track.predicted > kLeastProjection &&
               toUnixSeconds(now) - toUnixSeconds(track.started) > kLeastTrackingSeconds) {
        const double ratio = track.peakUsed / track.predicted;
        // A key learned for the first time starts its evidence at the track's start, so this
        // sample counts toward it.
        Stat learned = stat != stats().end() ? stat->second : Stat{1.0, 0, track.started};
        learned.factor = clampFactor(((ratio - 1) * kLearningRate + 1) * learned.factor);
        learned.count += 1;
        stats()[key] = learned;
        auto& kept = samples()[key];
        kept.push_back({now, track.predicted, track.peakUsed});
        if (kept.size() > kSamplesKept)
            kept.erase(kept.begin(), kept.end() - kSamplesKept);
        save();
        saveSamples();
    }
    // The new window's track starts from this reading, whether or not anything was learned.
    track = fresh;
}

void ForecastCalibration::stopTracking(const std::string& key) {
    std::lock_guard lock(m_lock);
    // The key's next observe() starts a fresh track.
    m_tracking.erase(key);
}

void ForecastCalibration::save() {
    nlohmann::json json = nlohmann::json::object();
    for (const auto& [key, stat] : stats()) {
        nlohmann::json entry = {{"factor", stat.factor}, {"count", stat.count}};
        if (stat.evidenceStartedAt)
            entry["evidenceStartedAt"] = toReferenceSeconds(*stat.evidenceStartedAt);
        json[key] = std::move(entry);
    }
    // A failed write keeps the previous file; the table in memory keeps the new values.
    m_file.setAsideBeforeWrite();
    // The whole table is written each time.
    WriteOutcomes::shared().writeAtomic(m_fileURL, JSONFileText::dump(json));
}

void ForecastCalibration::saveSamples() {
    nlohmann::json json = nlohmann::json::object();
    for (const auto& [key, list] : samples()) {
        nlohmann::json entries = nlohmann::json::array();
        for (const auto& sample : list)
            entries.push_back({{"at", toReferenceSeconds(sample.at)},
                               {"predicted", sample.predicted},
                               {"actual", sample.actual}});
        json[key] = std::move(entries);
    }
    m_samplesFile.setAsideBeforeWrite();
    WriteOutcomes::shared().writeAtomic(m_samplesURL, JSONFileText::dump(json));
}

bool ForecastCalibration::reset() {
    std::lock_guard lock(m_lock);
    m_file.setAsideBeforeWrite();
    const bool factorsWritten = WriteOutcomes::shared().writeAtomic(m_fileURL, "{}");
    // Memory is cleared only after a successful write, so it stays in step with the file on disk.
    if (factorsWritten) {
        m_stats.emplace();
        m_tracking.clear();
    }
    m_samplesFile.setAsideBeforeWrite();
    const bool samplesWritten = WriteOutcomes::shared().writeAtomic(m_samplesURL, "{}");
    if (samplesWritten)
        m_samples.emplace();
    // True only when both files were written.
    return factorsWritten && samplesWritten;
}

} // namespace lumetra
