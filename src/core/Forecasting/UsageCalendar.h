#pragma once

#include "core/Platform/Clock.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumetra {

// A calendar day packed as year * 10000 + month * 100 + day, so that day buckets need no strings.
using DayKey = std::int64_t;

// The Gregorian calendar of one time zone, with the history's day, hour and minute keys. Not thread-safe:
// every thread that makes keys owns its own.
class UsageCalendar {
public:
    explicit UsageCalendar(const std::string& zoneIdentifier);
    ~UsageCalendar();
    UsageCalendar(const UsageCalendar&) = delete;
    UsageCalendar& operator=(const UsageCalendar&) = delete;

    struct HourSlot {
        DayKey day = 0;
        int hour = 0;
    };
    // Day and hour of the day of a moment. Remembers the calendar hour it last computed, because log
    // lines arrive in time order and most fall into the hour of the line before.
    HourSlot slot(double unixSeconds);
    DayKey dayKey(Date date) { return slot(toUnixSeconds(date)).day; }
    int hour(Date date) { return slot(toUnixSeconds(date)).hour; }
    // 1 Sunday, 2 Monday, ... 7 Saturday.
    int weekday(Date date);
    // The same clock time `days` calendar days away; none when the calendar cannot form it.
    std::optional<Date> addingDays(Date date, int days);
    // `hour`:00:00 on the calendar day of `date`: a time the day skips becomes the next one that exists, a
    // time it repeats the first one. None when the calendar cannot form it.
    std::optional<Date> atHour(Date date, int hour);
    // End of the calendar hour that holds the moment, in Unix seconds.
    std::optional<double> hourEnd(double unixSeconds);
    // Day keys of the `count` days ending with the day of `now`, oldest first.
    std::vector<std::string> lastDayKeys(int count, Date now);

    static std::int64_t minuteKey(double unixSeconds);
    static std::string formatDayKey(DayKey day);
    // Reads "yyyy-MM-dd" (four or more year digits); none for any other text.
    static std::optional<DayKey> parseDayKey(std::string_view text);
    // The identifier of the system's current time zone, read afresh.
    static std::string systemZoneIdentifier();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    double m_cachedStart = 1;
    double m_cachedEnd = 0;
    HourSlot m_cached;
};

} // namespace lumetra
