#include "core/Platform/Clock.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace lumetra {

double toUnixSeconds(Date date) {
    return std::chrono::duration<double>(date.time_since_epoch()).count();
}

Date fromUnixSeconds(double seconds) {
    if (!std::isfinite(seconds))
        seconds = 0;
    // Keep far-off values inside the representable range of nanosecond ticks (about ±292 years).
    constexpr double limit = 9.0e9;
    if (seconds > limit)
        seconds = limit;
    if (seconds < -limit)
        seconds = -limit;
    auto ns = std::chrono::nanoseconds(static_cast<long long>(std::llround(seconds * 1e9)));
    return Date(std::chrono::duration_cast<Date::duration>(ns));
}

double toReferenceSeconds(Date date) {
    return toUnixSeconds(date) - kReferenceDateOffset;
}
Date fromReferenceSeconds(double seconds) {
    return fromUnixSeconds(seconds + kReferenceDateOffset);
}
Date addSeconds(Date date, double seconds) {
    // An amount from a damaged file (a window of 1e300 minutes) must not overflow the nanosecond ticks:
    // far-off results are held at the edge of the range, as fromUnixSeconds holds them.
    if (std::isnan(seconds))
        return date;
    const double target = toUnixSeconds(date) + seconds;
    if (!(target > -9.0e9 && target < 9.0e9) || std::abs(seconds) >= 9.0e9)
        return fromUnixSeconds(std::clamp(target, -9.0e9, 9.0e9));
    return date + std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(seconds));
}
double secondsBetween(Date from, Date to) {
    return std::chrono::duration<double>(to - from).count();
}

static std::string formatUTC(Date date, bool millis) {
    auto total = std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    long long secs = total / 1000;
    long long ms = total % 1000;
    if (ms < 0) {
        ms += 1000;
        secs -= 1;
    }
    std::time_t t = static_cast<std::time_t>(secs);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[64];
    if (millis)
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03lldZ", tm.tm_year + 1900,
                      tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
    else
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                      tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

std::string formatISO8601(Date date) {
    return formatUTC(date, false);
}
std::string formatISO8601Fractional(Date date) {
    return formatUTC(date, true);
}

const SystemClock& SystemClock::shared() {
    static const SystemClock clock;
    return clock;
}

} // namespace lumetra
