/*
 * Formats dates and durations for display with ICU in the fixed en-GB locale, in a time zone given
 * by its id. Patterns built from skeletons are worked out once in function statics, while each
 * call makes its own SimpleDateFormat. Distances in calendar days come from Julian day numbers in
 * the target zone and choose between "today", "tomorrow", a weekday, or a weekday with day and
 * month. Durations are formatted with plain integer arithmetic on whole seconds.
 */
#include "core/Utilities/TimeFormatting.h"

#include <unicode/dtptngen.h>
#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <cmath>
#include <memory>

namespace lumetra::TimeFormatting {

namespace {

const char* const kDash = "\u2014";

const icu::Locale& displayLocale() {
    // A fixed locale makes the output the same whatever the host's locale is.
    static const icu::Locale locale("en", "GB");
    return locale;
}

UDate toUDate(Date date) {
    // ICU dates are milliseconds since the Unix epoch.
    return toUnixSeconds(date) * 1000.0;
}

std::unique_ptr<icu::TimeZone> zone(const std::string& id) {
    // ICU gives its unknown zone, which behaves as GMT, for an unrecognized id rather than
    // failing.
    return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id)));
}

// The locale's own pattern for a template such as "d MMM HH:mm" (given without spaces).
icu::UnicodeString localizedPattern(const char* skeleton) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(displayLocale(), status));
    if (U_FAILURE(status) || !generator)
        return icu::UnicodeString(skeleton);
    icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(skeleton), status);
    if (U_FAILURE(status) || pattern.isEmpty())
        return icu::UnicodeString(skeleton);
    return pattern;
}

// The shared patterns are worked out once; each call makes its own formatter, since ICU date formatters
// must not be shared between threads.
const icu::UnicodeString& chartDayTimePattern() {
    static const icu::UnicodeString pattern = localizedPattern("dMMMHHmm");
    return pattern;
}
const icu::UnicodeString& chartYearTimePattern() {
    static const icu::UnicodeString pattern = localizedPattern("dMMMyyyyHHmm");
    return pattern;
}
const icu::UnicodeString& resetTimePattern() {
    static const icu::UnicodeString pattern = localizedPattern("HHmm");
    return pattern;
}
const icu::UnicodeString& weekdayDayMonthPattern() {
    static const icu::UnicodeString pattern = localizedPattern("EEEdMMM");
    return pattern;
}

std::string format(const icu::UnicodeString& pattern, Date date, const std::string& timeZone) {
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat formatter(pattern, displayLocale(), status);
    if (U_FAILURE(status))
        return kDash;
    // `adoptTimeZone` takes ownership, hence the release.
    formatter.adoptTimeZone(zone(timeZone).release());
    icu::UnicodeString text;
    formatter.format(toUDate(date), text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

// The calendar day of `date` in the zone, as a Julian day number, so that day distances stay right
// across daylight-saving changes.
std::optional<int> julianDay(Date date, const std::string& timeZone) {
    UErrorCode status = U_ZERO_ERROR;
    // The calendar takes ownership of the zone passed in.
    icu::GregorianCalendar calendar(zone(timeZone).release(), displayLocale(), status);
    if (U_FAILURE(status))
        return std::nullopt;
    calendar.setTime(toUDate(date), status);
    int day = calendar.get(UCAL_JULIAN_DAY, status);
    if (U_FAILURE(status))
        return std::nullopt;
    return day;
}

std::optional<int> dayDistance(Date from, Date to, const std::string& timeZone) {
    auto a = julianDay(from, timeZone);
    auto b = julianDay(to, timeZone);
    if (!a || !b)
        return std::nullopt;
    // Counts calendar days, not elapsed time: 23:30 Monday to 00:10 Tuesday gives 1 though only 40
    // minutes pass.
    return *b - *a;
}

// The weekday within the coming week (and for past days), the weekday with day and month beyond.
std::string dayText(Date date, std::optional<int> distance, const std::string& timeZone) {
    // Past days (negative distances) and an unknown distance also get the weekday alone; a
    // distance of 7 or more adds day and month.
    if (!distance || *distance < 7)
        return format(icu::UnicodeString("EEE"), date, timeZone);
    return format(weekdayDayMonthPattern(), date, timeZone);
}

} // namespace

std::string hostTimeZone() {
    static const std::string id = [] {
        std::unique_ptr<icu::TimeZone> host(icu::TimeZone::detectHostTimeZone());
        icu::UnicodeString name;
        std::string text;
        if (host)
            host->getID(name).toUTF8String(text);
        // Falls back to "UTC" when the host zone cannot be read.
        return text.empty() ? std::string("UTC") : text;
    }();
    return id;
}

std::string clock(std::optional<Date> date, const std::string& timeZone) {
    if (!date)
        return kDash;
    return format(icu::UnicodeString("HH:mm"), *date, timeZone);
}

std::string clockWithDay(std::optional<Date> date, Date now, const std::string& timeZone) {
    if (!date)
        return kDash;
    auto distance = dayDistance(now, *date, timeZone);
    // An unknown distance is not equal to 0, so it gets the weekday prefix.
    if (distance == 0)
        return clock(date, timeZone);
    return dayText(*date, distance, timeZone) + " " + clock(date, timeZone);
}

std::string countdown(std::optional<Seconds> duration) {
    if (!duration || !std::isfinite(duration->count()))
        return kDash;
    if (duration->count() <= 0)
        return "now";
    // Beyond this the text is meaningless anyway; the cap keeps the arithmetic exact.
    const double capped = std::min(std::round(duration->count()), 9.0e15);
    const auto s = static_cast<long long>(capped);
    const long long h = (s % 86400) / 3600;
    if (s < 86400) {
        const long long m = (s % 3600) / 60;
        if (s < 3600)
            return s % 3600 < 60 ? "<1m" : std::to_string(m) + "m";
        if (s % 3600 < 60)
            return std::to_string(h) + "h";
        return std::to_string(h) + "h " + std::to_string(m) + "m";
    }
    const long long d = s / 86400;
    // For example, 86459 gives "1d" and 90000 gives "1d 1h"; minutes are dropped once a day is
    // reached.
    if (h == 0)
        return std::to_string(d) + "d";
    return std::to_string(d) + "d " + std::to_string(h) + "h";
}

std::string relativeCountdown(std::optional<Seconds> duration) {
    if (!duration || std::isnan(duration->count()))
        return kDash;
    const double value = duration->count();
    // Negative infinity gives "now" here, before the infinity check below.
    if (value <= 0)
        return "now";
    if (std::isinf(value))
        return kDash;
    return "in " + countdown(duration);
}

std::string chartTime(Date date, Seconds span, const std::string& timeZone) {
    // Spans under one day show the time only; spans under 365 days add day and month; longer spans
    // add the year.
    if (span.count() < 86400)
        return format(icu::UnicodeString("HH:mm"), date, timeZone);
    if (span.count() < 31536000)
        return format(chartDayTimePattern(), date, timeZone);
    return format(chartYearTimePattern(), date, timeZone);
}

std::optional<std::string> resetPhrase(std::optional<Date> date, Date now, const std::string& timeZone) {
    // A reset at or before `now` gives no phrase.
    if (!date || *date <= now)
        return std::nullopt;
    const std::string time = format(resetTimePattern(), *date, timeZone);
    auto distance = dayDistance(now, *date, timeZone);
    if (distance == 0)
        return "resets " + time + " today";
    if (distance == 1)
        return "resets " + time + " tomorrow";
    return "resets " + dayText(*date, distance, timeZone) + " " + time;
}

} // namespace lumetra::TimeFormatting
