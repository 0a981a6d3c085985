#pragma once

#include "core/Forecasting/ForecastCheckpoint.h"
#include "core/Models/ForecastModels.h"
#include "core/Models/UsageSnapshot.h"
#include "core/Storage/StoredFile.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

namespace lumetra {

// Evidence of how good the live forecasts were. Each applied refresh hands its forecasts with the
// readings they worked from to record(); the ledger keeps at most one checkpoint per provider window,
// reset time and horizon bucket, raises its peak with later readings of the same window and settles it
// once a reading shows that a later window has begun. Checkpoints live in memory and in
// "forecast-ledger.json"; the file is read once, on first use, and rewritten whole on every change.
// The outcome of every write goes to WriteOutcomes. All calls may come from any thread.
class ForecastLedger final {
public:
    static constexpr const char* kFileName = "forecast-ledger.json";
    static constexpr double kMaximumAgeSeconds = 7'776'000; // 90 days after the forecast
    static constexpr std::size_t kMaximumEntries = 480;

    // The ledger file in `directory`. Nothing is read before first use.
    explicit ForecastLedger(const std::filesystem::path& directory);
    ForecastLedger(const ForecastLedger&) = delete;
    ForecastLedger& operator=(const ForecastLedger&) = delete;

    const std::filesystem::path& url() const { return m_url; }

    // Settles the ledger with `observation` and adds a checkpoint for `forecast` when the pair is
    // eligible and its window has none in this horizon bucket yet. Ineligible input changes nothing.
    void record(const ForecastResult& forecast, const UsageSnapshot& observation, Date now);
    // Writes "[]" and forgets every checkpoint; false (and everything kept) when the write failed.
    bool reset();
    // Writes the checkpoints again when the last write of a change failed; nothing otherwise.
    void retryFailedSave();
    // A copy of the checkpoints in recording order, taken under the lock.
    std::vector<ForecastCheckpoint> entries();
    // Why the file was there but could not be read when the ledger was loaded; none when it could (or
    // was missing). The ledger then counts as empty, which a report must not pass off as the truth.
    std::optional<std::string> unreadable();

    // 0 under 6 h from forecast to reset, 1 under a day, 2 under three days, 3 beyond.
    static int horizonBucket(double secondsToReset);

private:
    std::vector<ForecastCheckpoint>& loaded();
    void settle(Provider provider, WindowKind window, Date resetAt, double used, Date observedAt, Date now);
    void trim(Date now);
    void save();

    std::filesystem::path m_url;
    StoredFile m_file;
    std::mutex m_lock;
    std::optional<std::vector<ForecastCheckpoint>> m_entries; // loaded on first use
    bool m_saveFailed = false;                                // memory holds what the file does not
};

} // namespace lumetra
