/*
 * Names times around a fixed moment and builds quota readings for tests. Reading starts a
 * UsageSnapshot from set defaults, and each of its setters returns the builder so that calls can
 * be chained. claudeWeekReadings produces a steady two-day series of Claude seven-day readings.
 */
#pragma once

#include "core/Models/UsageSnapshot.h"
#include "core/Platform/Crypto.h"

#include <optional>
#include <string>
#include <vector>

namespace lumetra::testing {

// A fixed "now" for forecasting tests and a way to name times around it.
inline const Date kNow = fromUnixSeconds(1'760'000'000);
// Hours become seconds, so -1.5 gives kNow minus 5400 s.
inline Date hoursFromNow(double hours) {
    return addSeconds(kNow, hours * 3600);
}
inline Date secondsFromNow(double seconds) {
    return addSeconds(kNow, seconds);
}

// Fluent builder for quota readings; converts to UsageSnapshot.
class Reading {
public:
    // Fields not set here keep UsageSnapshot's own defaults. The timestamp starts at kNow, the
    // source at "test" and the confidence at high.
    Reading(Provider provider, WindowKind window) {
        m_s.id = "00000000-0000-0000-0000-000000000000";
        m_s.provider = provider;
        m_s.windowKind = window;
        m_s.timestamp = kNow;
        m_s.source = "test";
        m_s.sourceConfidence = SourceConfidence::high;
    }
    Reading& at(Date when) {
        m_s.timestamp = when;
        return *this;
    }
    Reading& atHours(double hours) { return at(hoursFromNow(hours)); }
    // Used percent; remaining is set to match unless given.
    Reading& used(double percent) {
        m_s.usedPercent = percent;
        m_s.remainingPercent = 100 - percent;
        return *this;
    }
    Reading& remaining(double percent) {
        m_s.remainingPercent = percent;
        return *this;
    }
    Reading& resets(Date when) {
        m_s.resetAt = when;
        return *this;
    }
    Reading& resetsInHours(double hours) { return resets(hoursFromNow(hours)); }
    Reading& windowMinutes(double minutes) {
        m_s.windowDurationMins = minutes;
        return *this;
    }
    Reading& account(std::string key) {
        m_s.accountKey = std::move(key);
        return *this;
    }
    Reading& limitId(std::string id) {
        m_s.limitId = std::move(id);
        return *this;
    }
    Reading& limitName(std::string name) {
        m_s.limitName = std::move(name);
        return *this;
    }
    Reading& source(std::string tag) {
        m_s.source = std::move(tag);
        return *this;
    }
    Reading& confidence(SourceConfidence c) {
        m_s.sourceConfidence = c;
        return *this;
    }
    Reading& limitReached(std::string type = "primary") {
        m_s.rateLimitReachedType = std::move(type);
        return *this;
    }

    // The conversion copies the snapshot, so a builder can be reused after it has been converted.
    operator UsageSnapshot() const { return m_s; }
    const UsageSnapshot& snapshot() const { return m_s; }

private:
    UsageSnapshot m_s;
};

// Claude's seven-day window read every quarter of an hour over the two days before `now`, climbing to 40%
// used, the reset three days ahead.
inline std::vector<UsageSnapshot> claudeWeekReadings(Date now) {
    std::vector<UsageSnapshot> readings;
    for (int step = 192; step >= 1; --step) {
        UsageSnapshot s;
        s.id = Crypto::randomUUID();
        s.provider = Provider::claude;
        s.windowKind = WindowKind::sevenDay;
        s.timestamp = addSeconds(now, -900.0 * step);
        s.usedPercent = 40 - step * 0.15;
        s.remainingPercent = 100 - s.usedPercent;
        s.resetAt = addSeconds(now, 3 * 86400.0);
        s.windowDurationMins = 10080;
        s.source = "claude.oauth";
        s.sourceConfidence = SourceConfidence::high;
        readings.push_back(std::move(s));
    }
    return readings;
}

} // namespace lumetra::testing
