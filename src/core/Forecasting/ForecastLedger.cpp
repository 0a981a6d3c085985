/*
 * Keeps forecast checkpoints in memory and in one JSON file, loading the file lazily and rewriting
 * it whole on each change. Every public method takes m_lock, and loaded() fills m_entries on first
 * use; settle(), trim() and save() dereference m_entries, so they run only after loaded() under
 * that lock. record() first settles existing checkpoints with the new reading, then adds at most
 * one checkpoint for its horizon bucket, trims by age and count, and saves. A failed write leaves
 * memory ahead of the file until a later save or reset() succeeds.
 */
#include "core/Forecasting/ForecastLedger.h"

#include "core/Forecasting/ReadingSeries.h"
#include "core/Platform/Files.h"
#include "core/Platform/WriteOutcomes.h"
#include "core/Utilities/JSONFileText.h"

#include <cmath>

namespace lumetra {

namespace {

// Reset times at most 600 s (10 min) apart, in either direction, count as the same window; a reset
// more than 600 s later marks a new one.
constexpr double kSameResetSeconds = 600;
constexpr double kWatchedBeforeResetSeconds = 21'600; // a window watched in its last 6 h has a true peak
constexpr std::uint64_t kMaxFileBytes = 16u << 20;

// A reading is live only when its source equals one of the provider's live account sources; empty
// entries in that list are skipped, so they never match.
bool liveAccountReading(const UsageSnapshot& s) {
    for (std::string_view source : providerFacts(s.provider).liveAccountSources)
        if (!source.empty() && s.source == source)
            return true;
    return false;
}

// A pair qualifies only when the forecast's reset is still ahead and the reading has the same
// provider, window and reset, comes from a live source and is not from the future. Every number to
// be stored must be finite, with the used share within 0–100.
bool eligible(const ForecastResult& forecast, const UsageSnapshot& observation, Date now) {
    if (!forecast.resetAt || !(*forecast.resetAt > now))
        return false;
    if (!observation.resetAt || *observation.resetAt != *forecast.resetAt)
        return false;
    if (observation.provider != forecast.provider || observation.windowKind != forecast.windowKind)
        return false;
    if (!liveAccountReading(observation) || observation.timestamp > now)
        return false;
    if (!std::isfinite(observation.usedPercent) || observation.usedPercent < 0 ||
        observation.usedPercent > 100)
        return false;
    if (!forecast.projectedUsedAtReset || !std::isfinite(*forecast.projectedUsedAtReset))
        return false;
    // JSON has no NaN: one such value would be written as null and cost the whole file at the next load.
    return std::isfinite(forecast.currentUsedPercent);
}

bool sameReset(Date a, Date b) {
    return std::abs(secondsFrom(a, b)) <= kSameResetSeconds;
}

} // namespace

ForecastLedger::ForecastLedger(const std::filesystem::path& directory)
    : m_url(directory / kFileName), m_file(m_url, "forecast ledger", kMaxFileBytes) {}

// Example: a forecast 30 h before its reset is 108,000 s, at least 86,400 but under 259,200, so
// bucket 2.
int ForecastLedger::horizonBucket(double secondsToReset) {
    if (secondsToReset < 21'600)
        return 0;
    if (secondsToReset < 86'400)
        return 1;
    if (secondsToReset < 259'200)
        return 2;
    return 3;
}

// One malformed checkpoint makes the whole file count as empty; it is set aside before the next save.
std::vector<ForecastCheckpoint>& ForecastLedger::loaded() {
    if (m_entries)
        return *m_entries;
    // The empty list is in place before the read, so a missing, unreadable or malformed file
    // leaves an empty ledger that is not read again.
    m_entries.emplace();
    auto file = m_file.read();
    if (file.status != StoredFile::Status::ok)
        return *m_entries;
    const nlohmann::json json = JSONFileText::parse(file.data);
    StoredFile::Decoding decoding(m_file, std::move(file.data));
    if (!json.is_array())
        return *m_entries;
    std::vector<ForecastCheckpoint> checkpoints;
    checkpoints.reserve(json.size());
    for (const auto& element : json) {
        auto checkpoint = ForecastCheckpoint::fromJson(element);
        // One element that fails to decode abandons the whole file: the checkpoints decoded so far
        // are dropped, and decoding.accept() is never reached.
        if (!checkpoint)
            return *m_entries;
        checkpoints.push_back(*checkpoint);
    }
    decoding.accept();
    *m_entries = std::move(checkpoints);
    return *m_entries;
}

void ForecastLedger::record(const ForecastResult& forecast, const UsageSnapshot& observation, Date now) {
    if (!eligible(forecast, observation, now))
        return;
    std::lock_guard lock(m_lock);
    auto& entries = loaded();
    // Copied before settling so that, when a matching checkpoint already exists, the file is
    // rewritten only if settling changed something.
    const std::vector<ForecastCheckpoint> before = entries;
    const Date resetAt = *forecast.resetAt;
    // Settling comes first, so this reading raises its own window's peak and closes older windows
    // even when no checkpoint is added.
    settle(observation.provider, observation.windowKind, resetAt, observation.usedPercent,
           observation.timestamp, now);

    const int bucket = horizonBucket(secondsFrom(now, resetAt));
    for (const auto& c : entries) {
        if (c.provider == observation.provider && c.windowKind == observation.windowKind &&
            sameReset(c.resetAt, resetAt) && horizonBucket(secondsFrom(c.forecastAt, c.resetAt)) == bucket) {
            if (entries != before)
                save();
            return;
        }
    }

    ForecastCheckpoint checkpoint;
    checkpoint.provider = observation.provider;
    checkpoint.windowKind = observation.windowKind;
    checkpoint.resetAt = resetAt;
    checkpoint.forecastAt = now;
    checkpoint.basis = forecast.basis;
    checkpoint.currentUsed = forecast.currentUsedPercent;
    checkpoint.projectedUsed = *forecast.projectedUsedAtReset;
    checkpoint.peakUsed = observation.usedPercent;
    checkpoint.lastObservedAt = observation.timestamp;
    entries.push_back(checkpoint);
    trim(now);
    save();
}

// Only unsettled checkpoints of this provider window are touched. The same reset raises the peak
// and the last observation time; a reset more than 600 s later closes the checkpoint, and an
// earlier one changes nothing. The peak becomes the actual use only if the window was last seen
// within 6 h of its reset: last seen 5 h before (18,000 s) stores it, while 8 h before (28,800 s)
// leaves actualUsed untouched.
void ForecastLedger::settle(Provider provider, WindowKind window, Date resetAt, double used, Date observedAt,
                            Date now) {
    for (auto& c : *m_entries) {
        if (c.provider != provider || c.windowKind != window || c.settledAt)
            continue;
        if (sameReset(c.resetAt, resetAt)) {
            c.peakUsed = std::max(c.peakUsed, used);
            c.lastObservedAt = c.lastObservedAt ? std::max(*c.lastObservedAt, observedAt) : observedAt;
        } else if (secondsFrom(c.resetAt, resetAt) > kSameResetSeconds) {
            // A later window has begun. Its reading is not this window's use.
            if (c.lastObservedAt && secondsFrom(*c.lastObservedAt, c.resetAt) <= kWatchedBeforeResetSeconds)
                c.actualUsed = c.peakUsed;
            c.settledAt = now;
        }
    }
    trim(now);
}

// Drops checkpoints made more than 90 days (7,776,000 s) ago, then keeps the newest 480 in
// recording order: with 500 left, the first 20 go.
void ForecastLedger::trim(Date now) {
    auto& entries = *m_entries;
    std::erase_if(entries, [&](const ForecastCheckpoint& c) {
        return secondsFrom(c.forecastAt, now) > kMaximumAgeSeconds;
    });
    if (entries.size() > kMaximumEntries)
        entries.erase(entries.begin(), entries.end() - static_cast<std::ptrdiff_t>(kMaximumEntries));
}

void ForecastLedger::save() {
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const auto& c : *m_entries)
        array.push_back(c.toJson());
    m_file.setAsideBeforeWrite();
    m_saveFailed = !WriteOutcomes::shared().writeAtomic(m_url, array.dump());
}

// Memory is cleared only after "[]" was written, so a failed write leaves both memory and file as
// they were. No load is needed, since everything is replaced.
bool ForecastLedger::reset() {
    std::lock_guard lock(m_lock);
    m_file.setAsideBeforeWrite();
    if (!WriteOutcomes::shared().writeAtomic(m_url, "[]"))
        return false;
    m_entries.emplace();
    m_saveFailed = false;
    return true;
}

void ForecastLedger::retryFailedSave() {
    std::lock_guard lock(m_lock);
    if (m_saveFailed && m_entries)
        save();
}

std::vector<ForecastCheckpoint> ForecastLedger::entries() {
    std::lock_guard lock(m_lock);
    return loaded();
}

std::optional<std::string> ForecastLedger::unreadable() {
    std::lock_guard lock(m_lock);
    loaded();
    return m_file.unreadable();
}

} // namespace lumetra
