/*
 * Converts between Date instants and floating seconds since the Unix and 2001 epochs, and formats
 * and parses UTC ISO 8601 text. Every conversion from a double ends in fromUnixSeconds or shares
 * its clamp to ±9e9 seconds, so the nanosecond ticks cannot overflow. Formatting splits the
 * instant into whole seconds and milliseconds and renders them with gmtime_r. Parsing checks fixed
 * character positions, then applies the zone offset. A round trip through timegm and gmtime_r
 * rejects days that do not exist.
 */
#include "core/Platform/Clock.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace lumetra {

double toUnixSeconds(Date date) {
    return std::chrono::duration<double>(date.time_since_epoch()).count();
}

Date fromUnixSeconds(double seconds) {
    // NaN and infinities become the Unix epoch; the value is then rounded to the nearest
    // nanosecond before the cast to the clock's tick, so 1.5 gives 1'500'000'000 ns.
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
    // The first test also catches a NaN target, as from adding an infinite amount; the second
    // catches a huge amount that the date cancels, e.g. date 1e9 and amount −9.5e9 give an
    // in-range target, but −9.5e9 s as nanoseconds would overflow the cast below, so it is clamped
    // too.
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
    // Integer division truncates toward zero, so before 1970 the remainder is negative; borrowing
    // a second fixes it: −1 ms gives secs 0, ms −1, corrected to secs −1, ms 999, printed
    // 1969-12-31T23:59:59.999Z.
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

namespace {

// Returns −1 past the end or on a non-digit; callers treat any negative result as invalid.
int twoDigits(std::string_view text, std::size_t at) {
    if (at + 2 > text.size() || !std::isdigit(static_cast<unsigned char>(text[at])) ||
        !std::isdigit(static_cast<unsigned char>(text[at + 1])))
        return -1;
    return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

} // namespace

std::optional<Date> parseISO8601(std::string_view text) {
    // yyyy-MM-ddTHH:mm:ss followed by Z or an offset (±HH:mm or ±HHmm).
    if (text.size() < 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':')
        return std::nullopt;
    int century = twoDigits(text, 0), yy = twoDigits(text, 2), month = twoDigits(text, 5),
        day = twoDigits(text, 8);
    int hour = twoDigits(text, 11), minute = twoDigits(text, 14), second = twoDigits(text, 17);
    if (century < 0 || yy < 0 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59 || second < 0 || second > 60)
        return std::nullopt;
    std::string_view zone = text.substr(19);
    long offset = 0;
    if (zone != "Z") {
        if (zone.size() != 6 && zone.size() != 5)
            return std::nullopt;
        if (zone[0] != '+' && zone[0] != '-')
            return std::nullopt;
        int zoneHours = twoDigits(zone, 1);
        // ±HH:mm has six characters with minutes at 3 characters past the colon's position, index
        // 4; ±HHmm has five with minutes at index 3.
        std::size_t minutesAt = zone.size() == 6 ? 4 : 3;
        if (zone.size() == 6 && zone[3] != ':')
            return std::nullopt;
        int zoneMinutes = twoDigits(zone, minutesAt);
        if (zoneHours < 0 || zoneHours > 23 || zoneMinutes < 0 || zoneMinutes > 59)
            return std::nullopt;
        // The offset is subtracted below, so "+02:00" gives 7200 and 12:00+02:00 becomes 10:00
        // UTC.
        offset = (zoneHours * 3600L + zoneMinutes * 60L) * (zone[0] == '-' ? -1 : 1);
    }
    std::tm tm{};
    tm.tm_year = century * 100 + yy - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    std::time_t seconds = timegm(&tm);
    // Reject dates that do not exist (31 February).
    std::tm check{};
    gmtime_r(&seconds, &check);
    // timegm normalises an overflowing day, so 31 February comes back as a day in March that no
    // longer matches; a second of 60 is let through, since its carry can legitimately move
    // 23:59:60 into the next day.
    if (check.tm_mday != day && second != 60)
        return std::nullopt;
    return fromUnixSeconds(static_cast<double>(seconds - offset));
}

// A function-local static, built once on first call with thread-safe initialisation.
const SystemClock& SystemClock::shared() {
    static const SystemClock clock;
    return clock;
}

} // namespace lumetra
