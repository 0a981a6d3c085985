#pragma once

#include "core/Platform/Clock.h"
#include "core/Storage/StoredFile.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace lumetra {

// Learns per key ("claude-long") how far the token-based long-window projection tends to miss and hands
// back a correction factor. It follows each long window in memory, remembers the first meaningful
// projection and the peak use, and when the window rolls over nudges the stored factor by their ratio
// and keeps the pair as an accuracy sample. Factors live in "forecast-calibration.json", samples in
// "forecast-accuracy.json"; window tracking is never stored. All calls may come from any thread.
class ForecastCalibration final {
public:
    struct Sample {
        Date at;          // when the window was settled
        double predicted; // the projection remembered for the window
        double actual;    // the peak use seen in it
        bool operator==(const Sample&) const = default;
    };

    static constexpr const char* kFileName = "forecast-calibration.json";
    static constexpr const char* kSamplesFileName = "forecast-accuracy.json";
    static constexpr const char* kKeySuffix = "-long";

    // Both files in `directory`; `clock` dates observations. Nothing is read before first use.
    ForecastCalibration(std::filesystem::path directory, const Clock& clock);
    ForecastCalibration(const ForecastCalibration&) = delete;
    ForecastCalibration& operator=(const ForecastCalibration&) = delete;

    // One observation of a long window; a rollover may learn (and write both files) or restart the key.
    void observe(const std::string& key, std::optional<Date> resetAt, double currentUsed,
                 std::optional<double> predictedFinalUsed);
    // The factor to apply now: 1.0 unless two windows were learned and their samples are accurate enough.
    double factor(const std::string& key);
    // Forgets everything and writes "{}" to both files; true when both writes succeeded.
    bool reset();
    // Forgets the key's current window without writing anything.
    void stopTracking(const std::string& key);

    struct Unreadable {
        std::filesystem::path file;
        std::string reason;
    };
    // The first of the two files that was there but could not be read when loaded (it then counts as
    // empty); none when both could, or were missing.
    std::optional<Unreadable> unreadable();

    static double validatedFactor(double rawFactor, int sampleCount, const std::vector<Sample>& samples,
                                  std::optional<Date> evidenceStartedAt);
    // Median of |actual − predicted|; none for no samples.
    static std::optional<double> medianAbsError(const std::vector<Sample>& samples);

private:
    struct Stat {
        double factor = 1.0;
        int count = 0;
        std::optional<Date> evidenceStartedAt;
    };
    struct Track {
        Date resetAt;
        double predicted = 0;
        double peakUsed = 0;
        Date started;
    };

    std::map<std::string, Stat>& stats();
    std::map<std::string, std::vector<Sample>>& samples();
    std::vector<Sample> evidence(const Stat& stat, const std::string& key);
    bool shouldRestart(const Stat& stat, const std::string& key);
    void save();
    void saveSamples();

    std::filesystem::path m_fileURL;
    std::filesystem::path m_samplesURL;
    StoredFile m_file;
    StoredFile m_samplesFile;
    const Clock& m_clock;

    std::mutex m_lock;
    std::optional<std::map<std::string, Stat>> m_stats;
    std::optional<std::map<std::string, std::vector<Sample>>> m_samples;
    std::map<std::string, Track> m_tracking;
};

} // namespace lumetra
