/*
 * Turns the Codex app-server's rate-limit report from JSON into typed buckets and windows, then
 * answers questions about it and converts windows into usage snapshots. Decoding is strict: a
 * wrongly typed member makes the whole payload undecodable, while absent or null members just stay
 * empty. allBuckets picks one usable Codex bucket from either part of the report. hasFiveHourLimit
 * builds on that choice, and snapshots turns a bucket into one snapshot per window that has a used
 * value. Window lengths in minutes are sorted into kinds by the fixed ranges below, which
 * windowKind and hasFiveHourLimit share.
 */
#include "core/Providers/Codex/CodexRateLimitModels.h"

#include "core/Platform/Crypto.h"
#include "core/Utilities/JSONLines.h"
#include "core/Platform/Text.h"

#include <algorithm>
#include <cmath>

namespace lumetra {

namespace {

using json = nlohmann::json;

// Decoding fails as a whole on a wrongly typed member; these signal it.
struct DecodeFailure {};

// Absent members and JSON null are treated alike, so callers only ever see nullptr or a present
// value.
const json* member(const json& object, const char* name) {
    auto it = object.find(name);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

// A missing or null member gives none. Any non-number, such as the text "12", throws DecodeFailure
// and aborts the whole decode.
std::optional<double> numberMember(const json& object, const char* name) {
    const json* value = member(object, name);
    if (!value)
        return std::nullopt;
    if (!value->is_number())
        throw DecodeFailure{};
    return value->get<double>();
}

std::optional<std::string> stringMember(const json& object, const char* name) {
    const json* value = member(object, name);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        throw DecodeFailure{};
    return value->get<std::string>();
}

// "resetsAt" is the one lenient member: resetDate yields none for a value it cannot read instead
// of throwing.
CodexRateLimitWindow decodeWindow(const json& value) {
    if (!value.is_object())
        throw DecodeFailure{};
    CodexRateLimitWindow window;
    window.usedPercent = numberMember(value, "usedPercent");
    window.windowDurationMins = numberMember(value, "windowDurationMins");
    if (const json* reset = member(value, "resetsAt"))
        window.resetAt = CodexParsing::resetDate(*reset);
    return window;
}

CodexRateLimitBucket decodeBucket(const json& value) {
    if (!value.is_object())
        throw DecodeFailure{};
    CodexRateLimitBucket bucket;
    bucket.limitId = stringMember(value, "limitId");
    bucket.limitName = stringMember(value, "limitName");
    if (const json* primary = member(value, "primary"))
        bucket.primary = decodeWindow(*primary);
    if (const json* secondary = member(value, "secondary"))
        bucket.secondary = decodeWindow(*secondary);
    bucket.planType = stringMember(value, "planType");
    bucket.rateLimitReachedType = stringMember(value, "rateLimitReachedType");
    return bucket;
}

bool hasUsedValue(const std::optional<CodexRateLimitWindow>& window) {
    return window && window->usedPercent.has_value();
}

// Both ends are inclusive, and a missing length never matches. The ranges leave slack around exact
// lengths: 300 minutes (five hours) falls in 240–360, 10080 (seven days) in 9000–11000, and 43200
// (thirty days) in 40000–45000.
bool inRange(const std::optional<double>& minutes, double low, double high) {
    return minutes && *minutes >= low && *minutes <= high;
}
bool isFiveHour(const std::optional<double>& minutes) {
    return inRange(minutes, 240, 360);
}
bool isWeekly(const std::optional<double>& minutes) {
    return inRange(minutes, 9000, 11000);
}
bool isMonthly(const std::optional<double>& minutes) {
    return inRange(minutes, 40000, 45000);
}

// Returns the "codex" entry of the per-limit map, or nullptr when the map or the entry is absent.
const CodexRateLimitBucket* codexEntry(const CodexRateLimitsPayload& payload) {
    if (!payload.rateLimitsByLimitId)
        return nullptr;
    auto it = payload.rateLimitsByLimitId->find("codex");
    return it == payload.rateLimitsByLimitId->end() ? nullptr : &it->second;
}

// Dates far outside the clock's range would be silently clamped to a wrong instant; refuse them.
constexpr double kLargestResetSeconds = 9.0e9;

// Values above 5e9 are read as milliseconds, so 1700000000000 becomes 1700000000 seconds, while
// 1700000000 stays as seconds. Non-finite values, and results at or beyond kLargestResetSeconds in
// either direction, give none.
std::optional<Date> dateFromNumber(double value) {
    if (!std::isfinite(value))
        return std::nullopt;
    double seconds = value > 5e9 ? value / 1000.0 : value;
    if (std::fabs(seconds) >= kLargestResetSeconds)
        return std::nullopt;
    return fromUnixSeconds(seconds);
}

} // namespace

// A non-object top level gives none at once. The map member must itself be an object, and each
// entry goes through decodeBucket, so one bad entry fails the whole payload. json::exception is
// caught too, so any library error during extraction also becomes none.
std::optional<CodexRateLimitsPayload> CodexRateLimitsPayload::decode(const json& value) {
    if (!value.is_object())
        return std::nullopt;
    try {
        CodexRateLimitsPayload payload;
        if (const json* main = member(value, "rateLimits"))
            payload.rateLimits = decodeBucket(*main);
        if (const json* byId = member(value, "rateLimitsByLimitId")) {
            if (!byId->is_object())
                return std::nullopt;
            std::map<std::string, CodexRateLimitBucket> buckets;
            for (const auto& [key, bucket] : byId->items())
                buckets.emplace(key, decodeBucket(bucket));
            payload.rateLimitsByLimitId = std::move(buckets);
        }
        return payload;
    } catch (const DecodeFailure&) {
        return std::nullopt;
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

std::vector<CodexRateLimitBucket> CodexRateLimitsPayload::allBuckets() const {
    // The top-level bucket is tried first and the map's "codex" entry second. The first that
    // passes both filters wins, so at most one bucket is returned.
    const CodexRateLimitBucket* candidates[] = {rateLimits ? &*rateLimits : nullptr, codexEntry(*this)};
    for (const CodexRateLimitBucket* candidate : candidates) {
        if (!candidate)
            continue;
        // A bucket with no limitId is accepted as Codex and gets "codex" filled in below; one
        // naming another limit is skipped.
        if (candidate->limitId && *candidate->limitId != "codex")
            continue;
        // A bucket where neither window carries a used percent is skipped.
        if (!hasUsedValue(candidate->primary) && !hasUsedValue(candidate->secondary))
            continue;
        CodexRateLimitBucket bucket = *candidate;
        if (!bucket.limitId)
            bucket.limitId = "codex";
        return {bucket};
    }
    return {};
}

std::optional<bool> CodexRateLimitsPayload::hasFiveHourLimit() const {
    // Pushed updates never decide this question; only a full read can.
    if (!isFullAccountRead)
        return std::nullopt;
    auto buckets = allBuckets();
    if (buckets.empty())
        return std::nullopt;
    std::vector<CodexRateLimitWindow> windows;
    for (const auto& window : {buckets.front().primary, buckets.front().secondary})
        if (window)
            windows.push_back(*window);
    // Any five-hour window with a used value settles the answer as true.
    for (const auto& window : windows)
        if (isFiveHour(window.windowDurationMins) && window.usedPercent)
            return true;
    // The answer can be false only when every window has both a length and a used value and is
    // weekly or monthly. Any other window leaves it unknown. allBuckets guarantees at least one
    // window here.
    for (const auto& window : windows) {
        if (!window.windowDurationMins || !window.usedPercent)
            return std::nullopt;
        if (!isWeekly(window.windowDurationMins) && !isMonthly(window.windowDurationMins))
            return std::nullopt;
    }
    // Without a map there is nothing to contradict the weekly or monthly windows, so the answer is
    // false.
    const CodexRateLimitBucket* entry = codexEntry(*this);
    if (!entry)
        return false;
    // The two parts of the report disagree: the map still shows a five-hour window.
    for (const auto& window : {entry->primary, entry->secondary})
        if (window && isFiveHour(window->windowDurationMins))
            return std::nullopt;
    return false;
}

namespace CodexParsing {

WindowKind windowKind(std::optional<double> minutes) {
    if (isFiveHour(minutes))
        return WindowKind::fiveHour;
    if (isWeekly(minutes))
        return WindowKind::sevenDay;
    if (isMonthly(minutes))
        return WindowKind::monthly;
    return WindowKind::unknown;
}

std::optional<Date> resetDate(const json& value) {
    if (value.is_number())
        return dateFromNumber(value.get<double>());
    if (!value.is_string())
        return std::nullopt;
    const auto& text = value.get_ref<const std::string&>();
    // Numeric text gets the same range check as a number before it becomes a date.
    if (auto number = Text::parseDouble(Text::trimmed(text)))
        return dateFromNumber(*number);
    // Any other text is handed to the shared date-text parser.
    return JSONLines::parseDate(text);
}

// Windows lacking a used percent are skipped, so the result holds zero, one or two snapshots.
std::vector<UsageSnapshot> snapshots(const CodexRateLimitBucket& bucket, Date now) {
    std::vector<UsageSnapshot> result;
    for (const auto& window : {bucket.primary, bucket.secondary}) {
        if (!window || !window->usedPercent)
            continue;
        UsageSnapshot snapshot;
        // Every snapshot gets its own id from Crypto::randomUUID on each call.
        snapshot.id = Crypto::randomUUID();
        snapshot.provider = Provider::codex;
        snapshot.timestamp = now;
        snapshot.windowKind = windowKind(window->windowDurationMins);
        snapshot.usedPercent = *window->usedPercent;
        // Remaining is clamped at zero only: a used value of 130 gives 0, not -30, while -5 gives
        // 105.
        snapshot.remainingPercent = std::max(0.0, 100.0 - *window->usedPercent);
        snapshot.resetAt = window->resetAt;
        snapshot.windowDurationMins = window->windowDurationMins;
        snapshot.limitId = bucket.limitId;
        snapshot.limitName = bucket.limitName;
        snapshot.planType = bucket.planType;
        snapshot.rateLimitReachedType = bucket.rateLimitReachedType;
        snapshot.source = "codex.app-server";
        snapshot.sourceConfidence = SourceConfidence::high;
        result.push_back(std::move(snapshot));
    }
    return result;
}

} // namespace CodexParsing

} // namespace lumetra
