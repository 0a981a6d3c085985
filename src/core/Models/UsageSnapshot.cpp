/*
 * Encodes and decodes one reading's JSON, and answers the questions the account filters and the
 * journal ask of a reading. Decoding reads each member through typed helpers that throw a local
 * DecodeError on a wrong type or a missing required key. fromJson catches that, and the library's
 * own exceptions, and gives none instead. Encoding writes an optional member only when it holds a
 * value, so a missing key and a null one decode alike.
 */
#include "core/Models/UsageSnapshot.h"

#include "core/Platform/Crypto.h"
#include "core/Utilities/JSONLines.h"

#include <cmath>

namespace lumetra {

namespace {

// Drops the fraction of a second, rounding down: 12.7 s past the epoch becomes 12 s, and −0.3 s
// becomes −1 s.
std::optional<Date> wholeSecond(const std::optional<Date>& date) {
    if (!date)
        return std::nullopt;
    return fromUnixSeconds(std::floor(toUnixSeconds(*date)));
}

// Thrown only inside this file, so that fromJson is left from any depth of the helpers.
struct DecodeError {};

template <typename T> std::optional<T> optionalMember(const nlohmann::json& j, const char* key);

// A missing or null key gives none; a value of any other kind than the one asked for throws rather
// than counting as absent.
template <> std::optional<std::string> optionalMember(const nlohmann::json& j, const char* key) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw DecodeError{};
    return it->get<std::string>();
}

template <> std::optional<double> optionalMember(const nlohmann::json& j, const char* key) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null())
        return std::nullopt;
    if (!it->is_number())
        throw DecodeError{};
    return it->get<double>();
}

template <> std::optional<bool> optionalMember(const nlohmann::json& j, const char* key) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null())
        return std::nullopt;
    if (!it->is_boolean())
        throw DecodeError{};
    return it->get<bool>();
}

template <> std::optional<Date> optionalMember(const nlohmann::json& j, const char* key) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null())
        return std::nullopt;
    // Dates go through the journal's own decoding. A value it cannot read as a date throws, as a
    // wrong type does.
    auto date = JSONLines::decodeDate(*it);
    if (!date)
        throw DecodeError{};
    return date;
}

// Must be present and non-null, else it throws; a wrong type has already thrown in optionalMember.
template <typename T> T requiredMember(const nlohmann::json& j, const char* key) {
    auto value = optionalMember<T>(j, key);
    if (!value)
        throw DecodeError{};
    return *value;
}

// The raw text must name a case of E, so a reading with an unknown provider, kind or confidence is
// dropped whole.
template <typename E> E requiredEnum(const nlohmann::json& j, const char* key) {
    auto value = fromRaw<E>(requiredMember<std::string>(j, key));
    if (!value)
        throw DecodeError{};
    return *value;
}

template <typename T> void put(nlohmann::json& j, const char* key, const std::optional<T>& value) {
    if (value)
        j[key] = *value;
}

void put(nlohmann::json& j, const char* key, const SharedText& value) {
    if (value)
        j[key] = *value;
}

void putDate(nlohmann::json& j, const char* key, const std::optional<Date>& value) {
    if (value)
        j[key] = JSONLines::encodeDate(*value);
}

} // namespace

// Both are copied so that the id and timestamp can be made to match; everything else goes through
// the defaulted ==. A metadataAt of 10.2 s and one of 10.6 s compare equal, but 10.9 s and 11.1 s
// do not.
bool UsageSnapshot::sameContent(const UsageSnapshot& other) const {
    UsageSnapshot a = *this;
    UsageSnapshot b = other;
    b.id = a.id;
    b.timestamp = a.timestamp;
    a.metadataAt = wholeSecond(a.metadataAt);
    b.metadataAt = wholeSecond(b.metadataAt);
    return a == b;
}

bool UsageSnapshot::restoresClaudeFiveHour(const UsageSnapshot& last,
                                           const std::optional<UsageSnapshot>& weekly) const {
    if (provider != Provider::claude || windowKind != WindowKind::fiveHour || source != "claude.oauth")
        return false;
    // An accountless reading never qualifies. The weekly reading must be of the same account and
    // must have marked the five-hour limit absent.
    if (!accountKey || !weekly || weekly->accountKey != accountKey ||
        weekly->claudeFiveHourLimitAbsent != true)
        return false;
    // The weekly reading must fall between `last` and this reading, both ends included.
    return last.timestamp <= weekly->timestamp && weekly->timestamp <= timestamp;
}

bool UsageSnapshot::belongsToAccount(const std::optional<std::string>& key,
                                     const std::optional<Date>& unattributedSince) const {
    // A Claude reading with no account matches only the keyless query until an unattributed start
    // is known. After that, it matches whatever key is asked, once it is that recent and comes
    // from the status line or OAuth.
    if (provider == Provider::claude && !accountKey) {
        if (!unattributedSince)
            return !key;
        return timestamp >= *unattributedSince && (source == "claude.statusline" || source == "claude.oauth");
    }
    // Other accountless readings belong only to the keyless query; a keyed reading needs an equal
    // key.
    if (!accountKey)
        return !key;
    return key && *key == *accountKey;
}

std::optional<UsageSnapshot>
UsageSnapshot::latestCodexFiveHourEvidence(std::span<const UsageSnapshot* const> snapshots,
                                           const std::string& accountKey) {
    // Keeps the newest Codex app-server reading of this account in which codexHasFiveHourLimit
    // holds a value. With `>=`, a later reading with an equal timestamp wins. The one found is
    // returned as a copy.
    const UsageSnapshot* candidate = nullptr;
    for (const UsageSnapshot* reading : snapshots) {
        const UsageSnapshot& s = *reading;
        if (s.provider != Provider::codex || s.source != "codex.app-server" || s.accountKey != accountKey ||
            !s.codexHasFiveHourLimit)
            continue;
        if (!candidate || s.timestamp >= candidate->timestamp)
            candidate = &s;
    }
    if (!candidate)
        return std::nullopt;
    return *candidate;
}

std::string UsageSnapshot::windowLabel() const {
    // A known positive length wins. 300 minutes is 5 h, so "5h"; 10080 minutes is 7 days, so "7d".
    // Lengths round to the nearest unit, so 1410 minutes (23.5 h) gives "24h".
    if (windowDurationMins && *windowDurationMins > 0) {
        double hours = *windowDurationMins / 60.0;
        if (hours < 24)
            return std::to_string(static_cast<long long>(std::round(hours))) + "h";
        return std::to_string(static_cast<long long>(std::round(hours / 24.0))) + "d";
    }
    return windowKindLabel(windowKind);
}

const char* windowKindLabel(WindowKind kind) {
    switch (kind) {
    case WindowKind::fiveHour:
        return "5h";
    case WindowKind::sevenDay:
        return "7d";
    case WindowKind::weekly:
        return "Weekly";
    case WindowKind::monthly:
        return "Monthly";
    case WindowKind::unknown:
        break;
    }
    // WindowKind::unknown, or any value outside the listed cases, gives "Window".
    return "Window";
}

nlohmann::json UsageSnapshot::toJson() const {
    nlohmann::json j = nlohmann::json::object();
    j["id"] = id;
    j["provider"] = rawString(provider);
    j["timestamp"] = JSONLines::encodeDate(timestamp);
    j["windowKind"] = rawString(windowKind);
    j["usedPercent"] = usedPercent;
    j["remainingPercent"] = remainingPercent;
    putDate(j, "resetAt", resetAt);
    put(j, "windowDurationMins", windowDurationMins);
    put(j, "accountKey", accountKey);
    put(j, "metadataSource", metadataSource);
    putDate(j, "metadataAt", metadataAt);
    put(j, "limitId", limitId);
    put(j, "limitName", limitName);
    put(j, "modelId", modelId);
    put(j, "modelDisplayName", modelDisplayName);
    put(j, "effortLevel", effortLevel);
    put(j, "thinkingEnabled", thinkingEnabled);
    put(j, "speedMode", speedMode);
    put(j, "planType", planType);
    put(j, "codexHasFiveHourLimit", codexHasFiveHourLimit);
    put(j, "claudeFiveHourLimitAbsent", claudeFiveHourLimitAbsent);
    put(j, "rateLimitReachedType", rateLimitReachedType);
    // Written unconditionally, as fromJson requires it.
    j["source"] = *source;
    j["sourceConfidence"] = rawString(sourceConfidence);
    return j;
}

std::optional<UsageSnapshot> UsageSnapshot::fromJson(const nlohmann::json& j) {
    if (!j.is_object())
        return std::nullopt;
    try {
        UsageSnapshot s;
        // An id that Crypto::parseUUID refuses rejects the whole reading.
        if (!Crypto::parseUUID(requiredMember<std::string>(j, "id"), &s.id))
            return std::nullopt;
        s.provider = requiredEnum<Provider>(j, "provider");
        s.timestamp = requiredMember<Date>(j, "timestamp");
        s.windowKind = requiredEnum<WindowKind>(j, "windowKind");
        s.usedPercent = requiredMember<double>(j, "usedPercent");
        s.remainingPercent = requiredMember<double>(j, "remainingPercent");
        s.resetAt = optionalMember<Date>(j, "resetAt");
        s.windowDurationMins = optionalMember<double>(j, "windowDurationMins");
        s.accountKey = optionalMember<std::string>(j, "accountKey");
        s.metadataSource = optionalMember<std::string>(j, "metadataSource");
        s.metadataAt = optionalMember<Date>(j, "metadataAt");
        s.limitId = optionalMember<std::string>(j, "limitId");
        s.limitName = optionalMember<std::string>(j, "limitName");
        s.modelId = optionalMember<std::string>(j, "modelId");
        s.modelDisplayName = optionalMember<std::string>(j, "modelDisplayName");
        s.effortLevel = optionalMember<std::string>(j, "effortLevel");
        s.thinkingEnabled = optionalMember<bool>(j, "thinkingEnabled");
        s.speedMode = optionalMember<std::string>(j, "speedMode");
        s.planType = optionalMember<std::string>(j, "planType");
        s.codexHasFiveHourLimit = optionalMember<bool>(j, "codexHasFiveHourLimit");
        s.claudeFiveHourLimitAbsent = optionalMember<bool>(j, "claudeFiveHourLimitAbsent");
        s.rateLimitReachedType = optionalMember<std::string>(j, "rateLimitReachedType");
        s.source = requiredMember<std::string>(j, "source");
        s.sourceConfidence = requiredEnum<SourceConfidence>(j, "sourceConfidence");
        return s;
    } catch (const DecodeError&) {
        return std::nullopt;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

} // namespace lumetra
