/*
 * Converts moments to day keys, hours of the day and weekdays in one ICU time zone, and moves
 * dates by calendar days or to a set hour. Each instance method first sets the single shared ICU
 * calendar to a moment and then reads its fields, so calls on one instance must not interleave.
 * `slot` remembers the last hour whose zone offset held throughout, letting later moments in that
 * hour skip ICU. The static helpers need no calendar: they truncate to minute keys, format day
 * keys as text and parse them back.
 */
#include "core/Forecasting/UsageCalendar.h"

#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <cmath>
#include <cstdio>

namespace lumetra {

// The calendar works on a clone of `zone`, which stays free for `offsetAt`. `get` turns an ICU
// failure into 0, and `offsetAt` adds the raw and daylight offsets, both in milliseconds.
struct UsageCalendar::Impl {
    std::unique_ptr<icu::TimeZone> zone;
    std::unique_ptr<icu::Calendar> calendar;

    bool setTime(double unixMillis) {
        UErrorCode status = U_ZERO_ERROR;
        calendar->setTime(unixMillis, status);
        return U_SUCCESS(status);
    }
    int get(UCalendarDateFields field) {
        UErrorCode status = U_ZERO_ERROR;
        int value = calendar->get(field, status);
        return U_SUCCESS(status) ? value : 0;
    }
    int offsetAt(double unixMillis) {
        UErrorCode status = U_ZERO_ERROR;
        int32_t raw = 0, dst = 0;
        zone->getOffset(unixMillis, false, raw, dst, status);
        return raw + dst;
    }
};

UsageCalendar::UsageCalendar(const std::string& zoneIdentifier) : m_impl(std::make_unique<Impl>()) {
    m_impl->zone.reset(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zoneIdentifier)));
    UErrorCode status = U_ZERO_ERROR;
    // The calendar is built with the root locale, so no user locale setting enters the keys.
    m_impl->calendar =
        std::make_unique<icu::GregorianCalendar>(m_impl->zone->clone(), icu::Locale::getRoot(), status);
}

UsageCalendar::~UsageCalendar() = default;

UsageCalendar::HourSlot UsageCalendar::slot(double unixSeconds) {
    if (unixSeconds >= m_cachedStart && unixSeconds < m_cachedEnd)
        return m_cached;
    // Whole milliseconds are used, because that is what the ICU calendar is set to.
    const double millis = std::floor(unixSeconds * 1000.0);
    HourSlot result;
    if (!m_impl->setTime(millis))
        return result;
    const int year = m_impl->get(UCAL_YEAR), month = m_impl->get(UCAL_MONTH) + 1,
              day = m_impl->get(UCAL_DAY_OF_MONTH);
    // ICU months count from 0, hence the +1. The day packs as year * 10000 + month * 100 + day,
    // for example 12345 * 10000 + 6 * 100 + 7 = 123450607.
    result.day = static_cast<DayKey>(year) * 10000 + month * 100 + day;
    result.hour = m_impl->get(UCAL_HOUR_OF_DAY);
    // At 10:25:30.250 this is (25 * 60 + 30) * 1000 + 250 = 1,530,250 ms, so `start` falls on
    // 10:00:00.000.
    const double intoHour =
        (m_impl->get(UCAL_MINUTE) * 60.0 + m_impl->get(UCAL_SECOND)) * 1000.0 + m_impl->get(UCAL_MILLISECOND);
    const double start = millis - intoHour, end = start + 3'600'000.0;
    // The hour is only reused when the zone's offset holds for all of it.
    const int offset = m_impl->offsetAt(millis);
    // If the offset changes within the hour, a daylight-saving shift, then a later moment in it
    // could have a different wall hour. The cache therefore only covers hours where the offset is
    // the same at both ends.
    if (m_impl->offsetAt(start) == offset && m_impl->offsetAt(end - 1) == offset) {
        m_cachedStart = start / 1000.0;
        m_cachedEnd = end / 1000.0;
        m_cached = result;
    } else {
        // Start 1 and end 0 form an empty range, so the test in `slot` matches no moment and the
        // next call asks ICU again.
        m_cachedStart = 1;
        m_cachedEnd = 0;
    }
    return result;
}

int UsageCalendar::weekday(Date date) {
    if (!m_impl->setTime(std::floor(toUnixSeconds(date) * 1000.0)))
        return 1;
    return m_impl->get(UCAL_DAY_OF_WEEK);
}

std::optional<Date> UsageCalendar::addingDays(Date date, int days) {
    const double unix = toUnixSeconds(date);
    const double millis = std::floor(unix * 1000.0);
    if (!m_impl->setTime(millis))
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    // Adding to UCAL_DATE moves by calendar days and keeps the wall-clock time across a
    // daylight-saving change.
    m_impl->calendar->add(UCAL_DATE, days, status);
    if (U_FAILURE(status))
        return std::nullopt;
    UDate moved = m_impl->calendar->getTime(status);
    if (U_FAILURE(status))
        return std::nullopt;
    // Keep the fraction of a millisecond that the calendar does not carry.
    return fromUnixSeconds((moved + (unix * 1000.0 - millis)) / 1000.0);
}

std::optional<Date> UsageCalendar::atHour(Date date, int hour) {
    if (!m_impl->setTime(std::floor(toUnixSeconds(date) * 1000.0)))
        return std::nullopt;
    icu::Calendar& calendar = *m_impl->calendar;
    calendar.setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    calendar.setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    calendar.set(UCAL_HOUR_OF_DAY, hour);
    calendar.set(UCAL_MINUTE, 0);
    calendar.set(UCAL_SECOND, 0);
    calendar.set(UCAL_MILLISECOND, 0);
    UErrorCode status = U_ZERO_ERROR;
    const UDate moment = calendar.getTime(status);
    if (U_FAILURE(status))
        return std::nullopt;
    return fromUnixSeconds(moment / 1000.0);
}

std::optional<double> UsageCalendar::hourEnd(double unixSeconds) {
    const double millis = std::floor(unixSeconds * 1000.0);
    if (!m_impl->setTime(millis))
        return std::nullopt;
    // The end is the start of this hour plus 3,600,000 ms, found the same way as in `slot`.
    const double intoHour =
        (m_impl->get(UCAL_MINUTE) * 60.0 + m_impl->get(UCAL_SECOND)) * 1000.0 + m_impl->get(UCAL_MILLISECOND);
    return (millis - intoHour + 3'600'000.0) / 1000.0;
}

std::vector<std::string> UsageCalendar::lastDayKeys(int count, Date now) {
    std::vector<std::string> keys;
    // Offsets run from -(count-1) to 0. A count of 0 or less gives no keys, and days the calendar
    // cannot form are skipped, so fewer than `count` keys can come back.
    for (int offset = -(count - 1); offset <= 0 && count > 0; ++offset)
        if (auto date = addingDays(now, offset))
            keys.push_back(formatDayKey(dayKey(*date)));
    return keys;
}

std::int64_t UsageCalendar::minuteKey(double unixSeconds) {
    const double minutes = std::trunc(unixSeconds / 60.0);
    // NaN, infinities and values beyond the int64 range give 0 instead of an undefined cast.
    if (!(minutes > -9.2e18 && minutes < 9.2e18))
        return 0;
    return static_cast<std::int64_t>(minutes);
}

std::string UsageCalendar::formatDayKey(DayKey day) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04lld-%02d-%02d", static_cast<long long>(day / 10000),
                  static_cast<int>(day / 100 % 100), static_cast<int>(day % 100));
    return buffer;
}

std::optional<DayKey> UsageCalendar::parseDayKey(std::string_view text) {
    // The dashes are located from the end, so the year is everything before the first one. Lengths
    // 10 to 16 allow 4 to 10 year digits, as in "12345-06-07".
    if (text.size() < 10 || text.size() > 16 || text[text.size() - 3] != '-' || text[text.size() - 6] != '-')
        return std::nullopt;
    auto digits = [](std::string_view part, std::int64_t& out) {
        out = 0;
        for (char c : part) {
            if (c < '0' || c > '9')
                return false;
            out = out * 10 + (c - '0');
        }
        return !part.empty();
    };
    std::int64_t year, month, day;
    const size_t n = text.size();
    if (!digits(text.substr(0, n - 6), year) || !digits(text.substr(n - 5, 2), month) ||
        !digits(text.substr(n - 2, 2), day))
        return std::nullopt;
    return year * 10000 + month * 100 + day;
}

std::string UsageCalendar::systemZoneIdentifier() {
    // The detected zone is newly allocated and owned here.
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::detectHostTimeZone());
    icu::UnicodeString id;
    zone->getID(id);
    std::string text;
    id.toUTF8String(text);
    return text;
}

} // namespace lumetra
