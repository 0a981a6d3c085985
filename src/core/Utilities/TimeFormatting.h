#pragma once

#include "core/Platform/Clock.h"

#include <optional>
#include <string>

namespace lumetra::TimeFormatting {

// Date and duration texts for the interface. Dates are shown in the given time zone (an IANA name such
// as "Europe/London"; by default the host's zone) with a fixed British English locale, so the texts do
// not follow the process locale. "Today" and day distances are counted from `now` in that zone.
// Missing values give "—".

// The host's zone from TZ or /etc/localtime, as detected once.
std::string hostTimeZone();

// "14:05".
std::string clock(std::optional<Date> date, const std::string& timeZone = hostTimeZone());
// "14:05" on now's day, "Fri 14:05" within the coming week or in the past, "Fri 13 Mar 14:05" beyond.
std::string clockWithDay(std::optional<Date> date, Date now, const std::string& timeZone = hostTimeZone());
// "now", "<1m", "2m", "1h 1m", "1d 1h": never minutes beside days.
std::string countdown(std::optional<Seconds> duration);
// "in 1h 1m", "now" for zero or less.
std::string relativeCountdown(std::optional<Seconds> duration);
// Axis label for a chart showing `span`: time only below a day, then day and time, then with the year.
std::string chartTime(Date date, Seconds span, const std::string& timeZone = hostTimeZone());
// "resets 14:05 today", "resets 09:00 tomorrow", "resets Fri 14:05"; none unless the date is after now.
std::optional<std::string> resetPhrase(std::optional<Date> date, Date now,
                                       const std::string& timeZone = hostTimeZone());

} // namespace lumetra::TimeFormatting
