#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace lumetra {

// Absolute instants everywhere; fractional seconds survive (nanosecond ticks).
using Date = std::chrono::system_clock::time_point;
using Seconds = std::chrono::duration<double>;

// Seconds between 1970-01-01 and 2001-01-01, the epoch of the stored JSON dates.
inline constexpr double kReferenceDateOffset = 978307200.0;

double toUnixSeconds(Date date);
Date fromUnixSeconds(double seconds);
double toReferenceSeconds(Date date);
Date fromReferenceSeconds(double seconds);
Date addSeconds(Date date, double seconds);
double secondsBetween(Date from, Date to);

// "2025-03-04T05:06:07Z": UTC, whole seconds (the fraction is dropped).
std::string formatISO8601(Date date);
// The same with milliseconds: "2025-03-04T05:06:07.250Z".
std::string formatISO8601Fractional(Date date);
// Reads "yyyy-MM-ddTHH:mm:ss" followed by "Z" or an offset (±HH:mm or ±HHmm), as formatISO8601 writes
// it; none for any other text or a date that does not exist.
std::optional<Date> parseISO8601(std::string_view text);

class Clock {
public:
    virtual ~Clock() = default;
    virtual Date now() const = 0;
};

class SystemClock final : public Clock {
public:
    Date now() const override { return std::chrono::system_clock::now(); }
    static const SystemClock& shared();
};

// A clock that tests set and move by hand.
class ManualClock final : public Clock {
public:
    explicit ManualClock(Date start = fromUnixSeconds(1'700'000'000)) : m_now(start) {}
    Date now() const override { return m_now; }
    void set(Date date) { m_now = date; }
    void advance(Seconds by) { m_now = addSeconds(m_now, by.count()); }

private:
    Date m_now;
};

} // namespace lumetra
