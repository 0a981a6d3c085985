/*
 * Turns Antigravity usage into the card model. A freshness label is added when a freshness is
 * given; a loading or unavailable usage yields one status sentence and no groups. Otherwise each
 * usage group becomes a group model with one row per bucket. A bucket whose reset time has passed
 * becomes a row that is not live and carries no figures. A group of two or more buckets, all past
 * reset, shows one awaiting line instead of rows.
 */
#include "core/Presenters/AntigravityCardPresenter.h"

#include "core/Utilities/NumberFormatting.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace lumetra::AntigravityCardPresenter {

namespace {

// The size test runs first, so std::equal never reads past the end of `b`.
bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Only this name, in any letter case, is reworded; every other group keeps its own name.
std::string groupTitle(const std::string& name) {
    return equalsIgnoringCase(name, "Claude and GPT models") ? "Claude and GPT in Antigravity" : name;
}

// A bucket with no reset time always counts as live.
bool isLive(const AntigravityUsage::Bucket& bucket, Date now) {
    return !bucket.reset || *bucket.reset > now;
}

AntigravityBucketRow bucketRow(const AntigravityUsage::Bucket& bucket, bool showRemaining, Date now,
                               const std::string& timeZone) {
    AntigravityBucketRow row;
    row.label = bucket.window == AntigravityUsage::Bucket::Window::fiveHour ? "5h" : "Weekly";
    row.live = isLive(bucket, now);
    if (!row.live)
        return row;
    // `remaining` is a fraction, and "used" is its complement: remaining 0.425 shown as used is
    // 0.575, which reads "57.5%".
    const double shown = showRemaining ? bucket.remaining : 1 - bucket.remaining;
    row.percent = percentText(shown * 100);
    row.unit = showRemaining ? "left" : "used";
    // Set whether the row shows "left" or "used".
    row.limitReached = bucket.remaining == 0;
    if (bucket.reset) {
        row.reset = TimeFormatting::clockWithDay(bucket.reset, now, timeZone);
        row.resetAccessibility = "Resets " + *row.reset;
    }
    row.barUsed = shown * 100;
    return row;
}

} // namespace

std::string percentText(double percent) {
    // NaN or an infinite value gets NumberFormatting's wording for no percentage.
    if (!std::isfinite(percent))
        return NumberFormatting::percent(std::nullopt);
    // Rounds to tenths first: 42.04 becomes 42.0 and reads "42%"; 42.46 becomes 42.5 and reads
    // "42.5%".
    const double tenths = std::round(percent * 10) / 10;
    if (tenths == std::round(tenths))
        return NumberFormatting::fixed(tenths, 0) + "%";
    return NumberFormatting::fixed(tenths, 1) + "%";
}

AntigravityCardModel present(const AntigravityUsage& usage, bool showRemaining,
                             const std::optional<std::string>& freshness, Date now,
                             const std::string& timeZone) {
    AntigravityCardModel model;
    if (freshness)
        model.freshness = StatusPillPresenter::readingLabel(*freshness, "CLI");

    switch (usage.kind()) {
    case AntigravityUsage::Kind::loading:
        model.status = "Checking quota…";
        return model;
    case AntigravityUsage::Kind::unavailable:
        model.status = usage.message();
        return model;
    case AntigravityUsage::Kind::current:
        break;
    }

    const auto& groups = usage.groups();
    for (const auto& group : groups) {
        AntigravityGroupModel shown;
        shown.title = groupTitle(group.name);
        // Compares names with the first group's, so a later group sharing the first name gets no
        // divider either.
        shown.dividerAbove = group.name != groups.front().name;
        // A group with a single bucket never collapses; its passed bucket shows as a row that is
        // not live.
        shown.awaitingAll = group.buckets.size() >= 2 &&
                            std::all_of(group.buckets.begin(), group.buckets.end(), [&](const auto& bucket) {
                                return bucket.reset && *bucket.reset <= now;
                            });
        if (!shown.awaitingAll)
            for (const auto& bucket : group.buckets)
                shown.rows.push_back(bucketRow(bucket, showRemaining, now, timeZone));
        model.groups.push_back(std::move(shown));
    }
    return model;
}

} // namespace lumetra::AntigravityCardPresenter
