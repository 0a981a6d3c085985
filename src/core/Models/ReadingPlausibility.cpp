/*
 * Judges usage readings before they are kept or shown. `problem` names the first reason a reading
 * cannot stand, `clamped` brings its percentages into 0 ... 100, and the `admitted` overloads
 * combine the two, reporting each dropped reading to the warnings object. `admittedStored` applies
 * the same rule to journal readings, each judged at its own timestamp, and returns the input list
 * itself when nothing differs. Otherwise it builds a new body of pointers, some into the input's
 * readings and some into a vector of repaired copies, and adds that vector to the holders carried
 * over from the input.
 */
#include "core/Models/ReadingPlausibility.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace lumetra::ReadingPlausibility {

namespace {

// A short, bounded form of a number for the log, however many digits it came with.
std::string shortNumber(double value) {
    // "%.6g" keeps at most six significant digits plus an exponent, so 123456789 prints as
    // "1.23457e+08" and even "nan" or "inf" fit the 32 bytes.
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

// A reading without a problem, its percentages brought within 0 ... 100.
UsageSnapshot clamped(UsageSnapshot reading) {
    // Remaining is rederived only when used is out of range, so used 130 with remaining 40 becomes
    // used 100 and remaining 0; an in-range used keeps its own remaining, which is clamped alone
    // below.
    if (reading.usedPercent < 0 || reading.usedPercent > 100) {
        reading.usedPercent = std::clamp(reading.usedPercent, 0.0, 100.0);
        reading.remainingPercent = 100.0 - reading.usedPercent;
    }
    reading.remainingPercent = std::clamp(reading.remainingPercent, 0.0, 100.0);
    return reading;
}

bool inRange(double percent) {
    return percent >= 0 && percent <= 100; // false for a value that is not a number
}

// Whether a stored reading is admitted unchanged; cheap, as every refresh asks it of the whole journal.
bool standsAsItIs(const UsageSnapshot& reading) {
    // Passing this means `clamped` would change nothing and `problem` at the reading's own
    // timestamp finds nothing, so the reading can be shared without a copy.
    return inRange(reading.usedPercent) && inRange(reading.remainingPercent) &&
           (!reading.resetAt || plausibleReset(*reading.resetAt, reading.timestamp));
}

} // namespace

bool plausibleReset(Date resetAt, Date now) {
    // The absolute difference lets the span count both ways: a reset nine years before or after
    // passes, one eleven years either way fails, and exactly the span still passes.
    return std::fabs(secondsBetween(now, resetAt)) <= kResetSpanSeconds;
}

// Non-finite percentages are checked before the reset, and only the first problem is reported; a
// reset 4000 days ahead reads "reset time 4000 days from now", and one in the past gives a
// negative count.
std::optional<std::string> problem(const UsageSnapshot& reading, Date now) {
    if (!std::isfinite(reading.usedPercent))
        return "used percent " + shortNumber(reading.usedPercent);
    if (!std::isfinite(reading.remainingPercent))
        return "remaining percent " + shortNumber(reading.remainingPercent);
    if (reading.resetAt && !plausibleReset(*reading.resetAt, now))
        return "reset time " + shortNumber(secondsBetween(now, *reading.resetAt) / 86400.0) +
               " days from now";
    return std::nullopt;
}

std::optional<UsageSnapshot> admitted(UsageSnapshot reading, Date now, DroppedReadingWarnings& warnings) {
    if (auto why = problem(reading, now)) {
        warnings.dropped(reading, *why, now);
        return std::nullopt;
    }
    return clamped(std::move(reading));
}

std::vector<UsageSnapshot> admitted(std::vector<UsageSnapshot> readings, Date now,
                                    DroppedReadingWarnings& warnings) {
    // Reserving the full size covers the common case where every reading is kept.
    std::vector<UsageSnapshot> kept;
    kept.reserve(readings.size());
    for (auto& reading : readings)
        if (auto one = admitted(std::move(reading), now, warnings))
            kept.push_back(std::move(*one));
    return kept;
}

SnapshotList admittedStored(const SnapshotList& readings) {
    auto repaired = std::make_shared<std::vector<UsageSnapshot>>();
    bool changed = false;
    // The first pass only learns whether anything differs and makes the repaired copies in journal
    // order; readings with a problem are skipped without a warning.
    for (const auto& reading : readings) {
        if (standsAsItIs(reading))
            continue;
        changed = true;
        if (!problem(reading, reading.timestamp))
            repaired->push_back(clamped(reading));
    }
    if (!changed)
        return readings;

    auto body = std::make_shared<SnapshotList::Body>();
    body->holders = readings.holders();
    body->readings.reserve(readings.size());
    // The second pass must apply the same two tests in the same order as the first, so each
    // reading that needed repair meets its own copy at `next`; any difference would pair readings
    // with the wrong copies.
    auto next = repaired->cbegin();
    for (const auto& reading : readings) {
        if (standsAsItIs(reading))
            body->readings.push_back(&reading);
        else if (!problem(reading, reading.timestamp))
            body->readings.push_back(&*next++);
    }
    // A vector is held only when it has copies, so a list that only lost readings carries no empty
    // holder.
    if (!repaired->empty())
        body->holders.push_back(std::move(repaired));
    return SnapshotList(std::move(body));
}

} // namespace lumetra::ReadingPlausibility
