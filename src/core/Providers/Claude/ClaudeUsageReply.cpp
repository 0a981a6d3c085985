/*
 * Turns a decoded account-usage reply into usage rows, and derives plan labels from subscription
 * strings. parse gathers every object member at the top level and one level down. It maps
 * session-style names to five-hour rows and seven-day names to seven-day rows, keeping the first
 * row of each kind. It then adds at most one model-scoped weekly row from the "limits" array and
 * hands all rows to ReadingPlausibility::admitted. usedPercent and resetDate read each window
 * object, and makeRow clamps and stamps the row. tierLabel and isPooled work from the subscription
 * type and rate-limit tier strings alone.
 */
#include "core/Providers/Claude/ClaudeUsageReply.h"

#include "core/Models/ReadingPlausibility.h"
#include "core/Platform/Crypto.h"
#include "core/Platform/Text.h"
#include "core/Utilities/JSONLines.h"

#include <unicode/regex.h>

#include <algorithm>
#include <cmath>

namespace lumetra::ClaudeUsageReply {

namespace {

// The spellings that mark a session window; parse and hasSessionEntry both check against these
// three names.
const char* const kSessionKeys[] = {"five_hour", "current_session", "session"};

bool isSessionKey(const std::string& name) {
    return std::any_of(std::begin(kSessionKeys), std::end(kSessionKeys),
                       [&](const char* k) { return name == k; });
}

// Used percent is clamped to 0–100 and a non-finite value becomes 0, so remaining is always 100
// minus used: 130 gives 100 used and 0 remaining, while -5 gives 0 used and 100 remaining.
UsageSnapshot makeRow(WindowKind kind, double minutes, double used, std::optional<Date> resetAt,
                      std::string limitName, Date now) {
    UsageSnapshot row;
    row.id = Crypto::randomUUID();
    row.provider = Provider::claude;
    row.timestamp = now;
    row.windowKind = kind;
    double clamped = std::isfinite(used) ? std::clamp(used, 0.0, 100.0) : 0.0;
    row.usedPercent = clamped;
    row.remainingPercent = std::max(0.0, 100.0 - clamped);
    row.resetAt = resetAt;
    row.windowDurationMins = minutes;
    row.limitName = std::move(limitName);
    row.source = "claude.oauth";
    row.sourceConfidence = SourceConfidence::high;
    return row;
}

// parse uses this to keep only the first row of each window kind, so a later entry of the same
// kind is skipped.
bool hasKind(const std::vector<UsageSnapshot>& rows, WindowKind kind) {
    return std::any_of(rows.begin(), rows.end(),
                       [&](const UsageSnapshot& r) { return r.windowKind == kind; });
}

} // namespace

// Keys are tried in this order, so "utilization" wins when several hold numbers; a key holding a
// string is passed over, not converted.
std::optional<double> usedPercent(const nlohmann::json& object) {
    for (const char* key : {"utilization", "used_percentage", "used_pct", "percent_used", "percent"}) {
        auto it = object.find(key);
        if (it != object.end() && it->is_number())
            return it->get<double>();
    }
    return std::nullopt;
}

std::optional<Date> resetDate(const nlohmann::json& object) {
    auto it = object.find("resets_at");
    if (it == object.end())
        return std::nullopt;
    if (it->is_string())
        return JSONLines::parseDate(it->get_ref<const std::string&>());
    if (it->is_number()) {
        double x = it->get<double>();
        if (!std::isfinite(x))
            return std::nullopt;
        // Numbers above 5e9 are taken as milliseconds: 1700000000000 becomes 1700000000 seconds,
        // while 1700000000 is used as seconds directly.
        return fromUnixSeconds(x > 5e9 ? x / 1000.0 : x);
    }
    return std::nullopt;
}

std::vector<UsageSnapshot> parse(const nlohmann::json& reply, Date now) {
    std::vector<UsageSnapshot> rows;
    if (!reply.is_object())
        return rows;
    std::vector<std::pair<std::string, const nlohmann::json*>> candidates;
    for (auto it = reply.begin(); it != reply.end(); ++it)
        if (it->is_object())
            candidates.emplace_back(it.key(), &*it);
    // The count is fixed before the second loop, so objects appended from one level down are not
    // searched in turn and the scan stops at two levels.
    const size_t topLevel = candidates.size();
    for (size_t i = 0; i < topLevel; ++i)
        for (auto it = candidates[i].second->begin(); it != candidates[i].second->end(); ++it)
            if (it->is_object())
                candidates.emplace_back(it.key(), &*it);

    // Top-level candidates come first, so a top-level window beats a nested one of the same kind;
    // within one object, nlohmann::json's default map visits keys in sorted order.
    for (const auto& [name, object] : candidates) {
        WindowKind kind;
        double minutes;
        const char* limitName;
        if (isSessionKey(name)) {
            kind = WindowKind::fiveHour;
            minutes = 300;
            limitName = "fiveHour";
        } else if (name == "seven_day" || name == "weekly" || name == "seven_day_overall") {
            kind = WindowKind::sevenDay;
            minutes = 10080;
            limitName = "sevenDay";
        } else {
            continue;
        }
        auto used = usedPercent(*object);
        // An entry without a numeric percentage is skipped and leaves room for a later entry of
        // the same kind.
        if (!used || hasKind(rows, kind))
            continue;
        rows.push_back(makeRow(kind, minutes, *used, resetDate(*object), limitName, now));
    }

    auto limits = reply.find("limits");
    if (limits != reply.end() && limits->is_array()) {
        for (const auto& element : *limits) {
            // Only the first limits element that passes every check below becomes a weekly row;
            // the loop stops once one exists.
            if (hasKind(rows, WindowKind::weekly))
                break;
            if (!element.is_object())
                continue;
            auto scope = element.find("scope");
            if (scope == element.end() || !scope->is_object())
                continue;
            auto model = scope->find("model");
            if (model == scope->end() || !model->is_object())
                continue;
            auto display = model->find("display_name");
            if (display == model->end() || !display->is_string())
                continue;
            auto used = usedPercent(element);
            if (!used)
                continue;
            rows.push_back(makeRow(WindowKind::weekly, 10080, *used, resetDate(element),
                                   display->get<std::string>(), now));
        }
    }
    return ReadingPlausibility::admitted(std::move(rows), now);
}

bool hasSessionEntry(const nlohmann::json& reply) {
    auto check = [](const nlohmann::json& object) {
        for (const char* key : kSessionKeys) {
            auto it = object.find(key);
            // A null member does not count, but any other value does, even an empty object or one
            // without a percentage.
            if (it != object.end() && !it->is_null())
                return true;
        }
        return false;
    };
    if (!reply.is_object())
        return false;
    if (check(reply))
        return true;
    // Only one level down is searched, matching how far parse reaches.
    for (const auto& value : reply)
        if (value.is_object() && check(value))
            return true;
    return false;
}

// For example, "default_claude-max_20x" gives "default", "claude", "max", "20x"; runs of
// separators produce no empty pieces.
std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::string current;
    for (char c : text) {
        if (c == '_' || c == '-') {
            if (!current.empty())
                out.push_back(std::move(current));
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty())
        out.push_back(std::move(current));
    return out;
}

static bool hasWord(const std::string& text, const char* word) {
    auto w = words(text);
    return std::find(w.begin(), w.end(), word) != w.end();
}

static std::optional<std::string> firstMultiplier(const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    // The pattern is compiled once on first use; if compilation fails the pointer stays null and
    // every call returns none.
    static const std::unique_ptr<icu::RegexPattern> pattern = [] {
        UErrorCode s = U_ZERO_ERROR;
        UParseError pe;
        return std::unique_ptr<icu::RegexPattern>(icu::RegexPattern::compile("\\d+x", 0, pe, s));
    }();
    if (!pattern)
        return std::nullopt;
    // The matcher keeps a reference to its input, so the input must outlive it.
    const icu::UnicodeString input = icu::UnicodeString::fromUTF8(text);
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(input, status));
    if (U_FAILURE(status) || !matcher->find())
        return std::nullopt;
    std::string out;
    // The group is the first run of digits followed by "x": "max_20x" yields "20x".
    matcher->group(status).toUTF8String(out);
    return out;
}

std::optional<std::string> tierLabel(const std::optional<std::string>& subscriptionType,
                                     const std::optional<std::string>& rateLimitTier) {
    // A subscription type of "ultra", in any case and with surrounding blanks, wins over any tier.
    if (subscriptionType && Text::lowercased(Text::trimmed(*subscriptionType)) == "ultra")
        return "Ultra";
    if (!rateLimitTier)
        return std::nullopt;
    std::string tier = Text::lowercased(*rateLimitTier);
    // "ultra" must be a whole word here, while "max" and "pro" below match anywhere in the text,
    // and "max" is checked first: "default_claude_max_20x" gives "Max 20x", and "pro_5x" gives
    // "Pro".
    if (hasWord(tier, "ultra"))
        return "Ultra";
    if (tier.empty())
        return std::nullopt;
    auto multiplier = firstMultiplier(tier);
    if (Text::contains(tier, "max"))
        return multiplier ? "Max " + *multiplier : std::string("Max");
    if (Text::contains(tier, "pro"))
        return "Pro";
    // A tier with a multiplier but neither name, such as "tier_5x", gives "Limit 5x".
    if (multiplier)
        return "Limit " + *multiplier;
    return std::nullopt;
}

// A case-insensitive substring test, so "Team" and "enterprise_plan" both count as pooled.
bool isPooled(const std::optional<std::string>& subscriptionType) {
    if (!subscriptionType)
        return false;
    std::string lower = Text::lowercased(*subscriptionType);
    return Text::contains(lower, "team") || Text::contains(lower, "enterprise");
}

} // namespace lumetra::ClaudeUsageReply
