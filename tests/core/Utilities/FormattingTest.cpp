/*
 * Tests NumberFormatting and TimeFormatting against tables of input and expected text. Instants
 * come from an ICU helper that shares no code with the formatters. The tables pin rounding at the
 * edges, an em dash for absent or non-finite input, calendar days across daylight saving changes,
 * and output that stays the same under a German process locale.
 */
#include "core/Utilities/NumberFormatting.h"
#include "core/Utilities/TimeFormatting.h"

#include "support/CommaDecimalLocale.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>

using namespace lumetra;
namespace NF = lumetra::NumberFormatting;
namespace TF = lumetra::TimeFormatting;

namespace {

// London is the default zone for local(); New York shows the same instant reading differently.
const std::string kLondon = "Europe/London";
const std::string kNewYork = "America/New_York";
// NaN and both infinities go into each formatter and must come out as an em dash.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// A wall-clock time in a zone, independent of the code under test.
Date local(int year, int month, int day, int hour, int minute, const std::string& zone = kLondon) {
    UErrorCode status = U_ZERO_ERROR;
    // The calendar adopts the zone created here, so no delete is needed.
    icu::GregorianCalendar calendar(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone)),
                                    status);
    // clear() drops the fields taken from the current time, so seconds and milliseconds start at
    // zero.
    calendar.clear();
    // ICU months count from zero, so March is passed as 2.
    calendar.set(year, month - 1, day, hour, minute, 0);
    // getTime gives milliseconds since the Unix epoch; dividing by 1000 gives the seconds that
    // fromUnixSeconds takes.
    const UDate ms = calendar.getTime(status);
    EXPECT_TRUE(U_SUCCESS(status));
    return fromUnixSeconds(ms / 1000.0);
}

// Lets the countdown table mix present durations with std::nullopt.
std::optional<Seconds> secs(double value) {
    return Seconds(value);
}

} // namespace

// Halves round away from zero: 42.5 gives 43% and -0.5 gives -1%. -0.4 rounds to zero and its
// points lose the sign ("0pp"), while 0 and -0.0 keep "+0pp".
TEST(NumberFormatting, PercentAndPoints) {
    struct Case {
        std::optional<double> value;
        const char* percent;
        const char* points;
    } cases[] = {
        {42.4, "42%", "+42pp"},  {42.5, "43%", "+43pp"},   {5.4, "5%", "+5pp"}, {-3.2, "-3%", "-3pp"},
        {0, "0%", "+0pp"},       {-0.0, "0%", "+0pp"},     {-0.4, "0%", "0pp"}, {-0.5, "-1%", "-1pp"},
        {140, "140%", "+140pp"}, {std::nullopt, "—", "—"}, {kNaN, "—", "—"},    {kInf, "—", "—"},
        {-kInf, "—", "—"},
    };
    for (const auto& c : cases) {
        // -999 only labels the absent case in a failure message.
        EXPECT_EQ(NF::percent(c.value), c.percent) << c.value.value_or(-999);
        EXPECT_EQ(NF::signedPoints(c.value), c.points) << c.value.value_or(-999);
    }
}

// The GBP cases imply a fixed rate of 0.79: 10 dollars gives £7.90. From 100 up, pennies are
// dropped and halves go to even (100.5 gives $100, 101.5 gives $102). 99.996 still shows cents, as
// $100.00. Tokens round the same way (1500 and 2500 both give 2K); 999999 stays "1000K", and
// negatives print unscaled.
TEST(NumberFormatting, MoneyAndTokens) {
    struct MoneyCase {
        double dollars;
        bool gbp;
        const char* expected;
    } money[] = {
        {7.5, false, "$7.50"},  {10, true, "£7.90"},        {2000, false, "$2,000"},
        {200, true, "£158"},    {99.996, false, "$100.00"}, {100, false, "$100"},
        {-5, false, "$-5.00"},  {0, false, "$0.00"},        {1234567.5, false, "$1,234,568"},
        {100.5, false, "$100"}, {101.5, false, "$102"},     {kNaN, false, "—"},
        {kInf, true, "—"},
    };
    for (const auto& c : money)
        EXPECT_EQ(NF::money(c.dollars, c.gbp), c.expected) << c.dollars;

    struct TokenCase {
        std::int64_t count;
        const char* expected;
    } tokens[] = {
        {999, "999"},    {1000, "1K"},         {15400, "15K"},       {999999, "1000K"},
        {2345678, "2M"}, {1234567890, "1.2B"}, {-1500, "-1500"},     {0, "0"},
        {1500, "2K"},    {2500, "2K"},         {1250000000, "1.2B"}, {INT64_MAX, "9223372036.9B"},
    };
    for (const auto& c : tokens)
        EXPECT_EQ(NF::tokens(c.count), c.expected) << c.count;
}

// Under a minute shows "<1m", though 59.5 rounds up to 1m. Above that, units truncate (3659 gives
// 1h) and days drop minutes. Minus infinity differs between the two: countdown gives a dash,
// relativeCountdown gives "now".
TEST(TimeFormatting, Countdowns) {
    struct Case {
        std::optional<Seconds> value;
        const char* countdown;
        const char* relative;
    } cases[] = {
        {secs(0), "now", "now"},
        {secs(0.3), "<1m", "in <1m"},
        {secs(30), "<1m", "in <1m"},
        {secs(59.5), "1m", "in 1m"},
        {secs(125), "2m", "in 2m"},
        {secs(3600), "1h", "in 1h"},
        {secs(3659), "1h", "in 1h"},
        {secs(3660), "1h 1m", "in 1h 1m"},
        {secs(3700), "1h 1m", "in 1h 1m"},
        {secs(86399), "23h 59m", "in 23h 59m"},
        {secs(86400), "1d", "in 1d"},
        {secs(86400 + 3599), "1d", "in 1d"},
        {secs(90000), "1d 1h", "in 1d 1h"},
        {secs(90061), "1d 1h", "in 1d 1h"},
        {secs(-5), "now", "now"},
        {secs(-kInf), "—", "now"},
        {secs(kInf), "—", "—"},
        {secs(kNaN), "—", "—"},
        {std::nullopt, "—", "—"},
    };
    for (const auto& c : cases) {
        const double v = c.value ? c.value->count() : -1;
        EXPECT_EQ(TF::countdown(c.value), c.countdown) << v;
        EXPECT_EQ(TF::relativeCountdown(c.value), c.relative) << v;
    }
}

// On the same day only the time is shown. Nearby days, 8 March behind as well as 16 March ahead,
// show a weekday. Seven days ahead, 17 March, switches to the full date.
TEST(TimeFormatting, ClockWithDayCountsDaysFromNowInTheZone) {
    const Date now = local(2026, 3, 10, 10, 0); // a Tuesday
    struct Case {
        std::optional<Date> date;
        std::string zone;
        const char* expected;
    } cases[] = {
        {local(2026, 3, 10, 14, 5), kLondon, "14:05"},
        {local(2026, 3, 13, 14, 5), kLondon, "Fri 14:05"},
        {local(2026, 3, 8, 14, 5), kLondon, "Sun 14:05"},
        {local(2026, 3, 16, 14, 5), kLondon, "Mon 14:05"},
        {local(2026, 3, 17, 14, 5), kLondon, "Tue, 17 Mar 14:05"},
        {local(2026, 3, 20, 14, 5), kLondon, "Fri, 20 Mar 14:05"},
        {local(2025, 12, 1, 9, 30), kLondon, "Mon 09:30"},
        // 01:00 on Wednesday in London is still Tuesday evening in New York.
        {local(2026, 3, 11, 1, 0), kLondon, "Wed 01:00"},
        {local(2026, 3, 11, 1, 0), kNewYork, "21:00"},
        {std::nullopt, kLondon, "—"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TF::clockWithDay(c.date, now, c.zone), c.expected) << c.zone << " " << c.expected;

    // clock() never adds a day. On this date the expected text puts New York four hours behind
    // London.
    EXPECT_EQ(TF::clock(local(2026, 3, 10, 14, 5), kLondon), "14:05");
    EXPECT_EQ(TF::clock(local(2026, 3, 10, 14, 5), kNewYork), "10:05");
    EXPECT_EQ(TF::clock(std::nullopt, kLondon), "—");
}

// Today and tomorrow follow calendar days in the zone, not 24-hour spans. A reset equal to now or
// in the past gives no phrase at all.
TEST(TimeFormatting, ResetPhraseAcrossDaylightSavingChanges) {
    struct Case {
        const char* name;
        Date now;
        std::optional<Date> date;
        std::optional<std::string> expected;
    } cases[] = {
        {"today", local(2026, 3, 10, 10, 0), local(2026, 3, 10, 14, 5), "resets 14:05 today"},
        {"tomorrow", local(2026, 3, 10, 10, 0), local(2026, 3, 11, 9, 0), "resets 09:00 tomorrow"},
        {"three days", local(2026, 3, 10, 10, 0), local(2026, 3, 13, 14, 5), "resets Fri 14:05"},
        {"a week", local(2026, 3, 10, 10, 0), local(2026, 3, 17, 14, 5), "resets Tue, 17 Mar 14:05"},
        {"equal to now", local(2026, 3, 10, 10, 0), local(2026, 3, 10, 10, 0), std::nullopt},
        {"past", local(2026, 3, 10, 10, 0), local(2026, 3, 9, 10, 0), std::nullopt},
        {"absent", local(2026, 3, 10, 10, 0), std::nullopt, std::nullopt},
        // Clocks go forward on 29 March: 24 hours later is already the day after tomorrow.
        {"spring, two days", local(2026, 3, 28, 23, 30), local(2026, 3, 30, 0, 30), "resets Mon 00:30"},
        {"spring, tomorrow", local(2026, 3, 28, 23, 30), local(2026, 3, 29, 23, 30), "resets 23:30 tomorrow"},
        // Clocks go back on 25 October: that day is 25 hours long.
        {"autumn, same day", local(2026, 10, 25, 0, 10), local(2026, 10, 25, 23, 50), "resets 23:50 today"},
        {"autumn, tomorrow", local(2026, 10, 25, 0, 10), local(2026, 10, 26, 0, 5), "resets 00:05 tomorrow"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TF::resetPhrase(c.date, c.now, kLondon), c.expected) << c.name;

    // The spring case really is 24 hours apart, and the autumn one more than 24.
    EXPECT_EQ(secondsBetween(local(2026, 3, 28, 23, 30), local(2026, 3, 30, 0, 30)), 86400);
    // The two autumn instants on 25 October are 23h40 apart on the clock but more than a day in
    // elapsed time, yet both fall on the same calendar day.
    EXPECT_GT(secondsBetween(local(2026, 10, 25, 0, 10), local(2026, 10, 25, 23, 50)), 86400);
}

// Spans under 86400 show only the time and spans under 31536000 add day and month; from 31536000
// (365 × 86400) the year is added as well.
TEST(TimeFormatting, ChartLabelsBySpan) {
    const Date date = local(2026, 3, 13, 14, 5);
    struct Case {
        double span;
        const char* expected;
    } cases[] = {
        {3600, "14:05"},
        {86399, "14:05"},
        {86400, "13 Mar, 14:05"},
        {31535999, "13 Mar, 14:05"},
        {31536000, "13 Mar 2026, 14:05"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TF::chartTime(date, Seconds(c.span), kLondon), c.expected) << c.span;
    // The zone argument, not the span, decides the hour shown.
    EXPECT_EQ(TF::chartTime(date, Seconds(3600), kNewYork), "10:05");
}

// The process locale must not leak into any text: a German locale would print "7,50" and "März".
TEST(Formatting, IgnoresTheProcessLocale) {
    lumetra::testing::TempHome environment;
    lumetra::testing::CommaDecimalLocale german(environment);
    // Without the German locale the checks below would prove nothing, so the test is skipped
    // rather than passed.
    if (!german.active())
        GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed and localedef could not build it";
    // The ICU default is saved so it can be put back at the end.
    const icu::Locale previousIcu = icu::Locale::getDefault();
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("de", "DE"), status);

    char printed[16];
    // Confirms the C library now prints a decimal comma, so the checks that follow really run
    // under a German locale.
    std::snprintf(printed, sizeof printed, "%.2f", 7.5);
    EXPECT_STREQ(printed, "7,50") << "the German locale is not in force";
    EXPECT_EQ(NF::money(7.5, false), "$7.50");
    EXPECT_EQ(NF::money(2000, false), "$2,000");
    EXPECT_EQ(NF::money(2000, true), "£1,580");
    EXPECT_EQ(NF::tokens(1234567890), "1.2B");
    EXPECT_EQ(TF::chartTime(local(2026, 3, 13, 14, 5), Seconds(86400), kLondon), "13 Mar, 14:05");
    EXPECT_EQ(TF::resetPhrase(local(2026, 3, 13, 14, 5), local(2026, 3, 10, 10, 0), kLondon),
              "resets Fri 14:05");

    // EXPECT failures do not return early, so this restore always runs and later tests see the
    // earlier ICU default.
    icu::Locale::setDefault(previousIcu, status);
}
