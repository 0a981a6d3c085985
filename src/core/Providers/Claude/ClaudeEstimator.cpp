/*
 * Estimates Claude's five-hour and seven-day quota use between live readings by scaling local
 * token counts with a percent-per-token rate. `calibrate` takes recent live snapshots and, through
 * `calibratedWindow`, stores for each window its last used percent, reset time and rate in the
 * anchor file. `estimatedSnapshots` later reads that anchor and produces low-confidence snapshots
 * from it and the tokens counted since. The anchor is bound to an account key: `useAccountScope`
 * replaces it with an empty anchor for a new key, and tokens from before that scope began are not
 * counted. The file also merges model settings from the status line and transcripts, and turns
 * model ids into display names.
 */
#include "core/Providers/Claude/ClaudeEstimator.h"

#include "core/Platform/Crypto.h"
#include "core/Platform/Files.h"
#include "core/Platform/LocalFileStore.h"
#include "core/Platform/Text.h"
#include "core/Platform/WriteOutcomes.h"
#include "core/Storage/StoredFile.h"
#include "core/Utilities/AppLogger.h"
#include "core/Utilities/JSONFileText.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>

namespace lumetra::ClaudeEstimator {

namespace {

// Settings captured more than an hour before now are not fresh.
constexpr double kFreshSeconds = 3600;
// The status line and transcript can mark the settings mixed only while both are within 15 minutes
// of now.
constexpr double kMixedSeconds = 900;
// Live readings 20 minutes old or older are not used for calibration.
constexpr double kLiveMaxAgeSeconds = 1200;
// A reading at least 12 points below the anchor counts as a reset; 40% falling to 28% does, 40%
// falling to 29% does not.
constexpr double kResetDropPercent = 12;
// A reset time that moved more than 10 minutes later also counts as a reset.
constexpr double kResetShiftSeconds = 600;
// Estimates may exceed 100% but are capped here.
constexpr double kMaxEstimate = 140;
constexpr std::uint64_t kMaxFileBytes = 1024 * 1024;

// A member that fails to decode makes the whole value undecodable.
struct DecodeError {};

// A JSON null reads like a missing member.
const nlohmann::json* member(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

// A present member of the wrong type throws DecodeError; `fromJson` and `Anchor::decode` catch it
// and return none for the whole value.
std::optional<std::string> optionalString(const nlohmann::json& object, const char* key) {
    const auto* value = member(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        throw DecodeError{};
    return value->get<std::string>();
}

std::optional<bool> optionalBool(const nlohmann::json& object, const char* key) {
    const auto* value = member(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_boolean())
        throw DecodeError{};
    return value->get<bool>();
}

std::optional<Date> optionalDate(const nlohmann::json& object, const char* key) {
    const auto* value = member(object, key);
    if (!value)
        return std::nullopt;
    auto date = decodeDate(*value);
    if (!date)
        throw DecodeError{};
    return date;
}

// The member must be present and a number; integers are read as doubles.
double requiredDouble(const nlohmann::json& object, const char* key) {
    const auto* value = member(object, key);
    if (!value || !value->is_number())
        throw DecodeError{};
    return value->get<double>();
}

Date requiredDate(const nlohmann::json& object, const char* key) {
    auto date = optionalDate(object, key);
    if (!date)
        throw DecodeError{};
    return *date;
}

// Any missing or mistyped required member fails the whole anchor, not only this window.
std::optional<WindowAnchor> optionalWindow(const nlohmann::json& object, const char* key) {
    const auto* value = member(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_object())
        throw DecodeError{};
    WindowAnchor window;
    window.usedPercent = requiredDouble(*value, "usedPercent");
    window.pctPerToken = requiredDouble(*value, "pctPerToken");
    window.resetAt = requiredDate(*value, "resetAt");
    window.windowDurationMins = requiredDouble(*value, "windowDurationMins");
    window.capturedAt = requiredDate(*value, "capturedAt");
    window.accountScopeStartedAt = optionalDate(*value, "accountScopeStartedAt");
    return window;
}

// nlohmann writes NaN and infinities as null, which would not decode back, so such a window makes
// Anchor::encode return none instead.
std::optional<nlohmann::json> windowJson(const WindowAnchor& window) {
    for (double value : {window.usedPercent, window.pctPerToken, window.windowDurationMins})
        if (!std::isfinite(value))
            return std::nullopt;
    nlohmann::json json = {
        {"usedPercent", window.usedPercent},           {"pctPerToken", window.pctPerToken},
        {"resetAt", encodeDate(window.resetAt)},       {"windowDurationMins", window.windowDurationMins},
        {"capturedAt", encodeDate(window.capturedAt)},
    };
    if (window.accountScopeStartedAt)
        json["accountScopeStartedAt"] = encodeDate(*window.accountScopeStartedAt);
    return json;
}

// Now minus `date` in seconds.
double age(Date date, Date now) {
    return secondsBetween(date, now);
}

// False when the date is missing, in the future, older than kFreshSeconds, or before `since`.
// Something captured 30 minutes ago with `since` 10 minutes ago is not fresh.
bool isFresh(const std::optional<Date>& date, Date now, const std::optional<Date>& since) {
    if (!date || *date > now || age(*date, now) > kFreshSeconds)
        return false;
    return !since || *date >= *since;
}

std::int64_t claudeTokens(const UsageTokenSource& history, Date since) {
    return history.tokens(Provider::claude, since);
}

// Whole percent, truncated toward zero and kept inside the 64-bit range.
std::string wholePercent(double value) {
    // For example, -3.7 gives "-3", and values at or beyond ±2^63 give the int64 limits.
    double truncated = std::trunc(value);
    if (truncated >= 9.2233720368547758e18)
        return std::to_string(std::numeric_limits<std::int64_t>::max());
    if (truncated <= -9.2233720368547758e18)
        return std::to_string(std::numeric_limits<std::int64_t>::min());
    return std::to_string(static_cast<std::int64_t>(truncated));
}

std::optional<std::string> windowLimitId(WindowKind kind) {
    // A reading that carries a limit id is calibrated only when the id equals this.
    return "claude-" + rawString(kind);
}

// Named after what it estimates (the account's window as of `now`): the same estimate gets the same id
// on every run, so a refresh that finds nothing new shows no change.
std::string estimateId(WindowKind kind, const std::optional<Date>& resetAt,
                       const std::optional<std::string>& accountKey, Date now) {
    // The name joins the source, the account key (empty when none), the kind, the reset ticks or
    // "-", and now's ticks, one per line, and is hashed into a name-based UUID. Any change to
    // `now` therefore changes the id.
    const auto ticks = [](Date date) { return std::to_string(date.time_since_epoch().count()); };
    std::string name(kTranscriptSource);
    name += '\n' + accountKey.value_or("") + '\n' + rawString(kind) + '\n' +
            (resetAt ? ticks(*resetAt) : std::string("-")) + '\n' + ticks(now);
    return Crypto::nameUUID(name);
}

UsageSnapshot estimate(WindowKind kind, double used, std::optional<Date> resetAt, const WindowAnchor& anchor,
                       const std::optional<std::string>& accountKey, Date now) {
    UsageSnapshot snapshot;
    snapshot.id = estimateId(kind, resetAt, accountKey, now);
    snapshot.provider = Provider::claude;
    snapshot.timestamp = now;
    snapshot.windowKind = kind;
    snapshot.usedPercent = used;
    // Remaining use never goes below zero, so an estimate of 115% leaves 0.
    snapshot.remainingPercent = std::max(0.0, 100 - used);
    snapshot.resetAt = resetAt;
    snapshot.windowDurationMins = anchor.windowDurationMins;
    snapshot.accountKey = accountKey;
    snapshot.limitName = rawString(kind);
    snapshot.source = std::string(kTranscriptSource);
    snapshot.sourceConfidence = SourceConfidence::low;
    return snapshot;
}

UsageSnapshot estimateSevenDay(const WindowAnchor& anchor, const std::optional<std::string>& accountKey,
                               const UsageTokenSource& history, Date now) {
    double used;
    Date resetAt = anchor.resetAt;
    // Before the reset, the estimate is the anchor's percent plus its rate times the tokens used
    // since capture.
    if (now < anchor.resetAt) {
        used = anchor.usedPercent + anchor.pctPerToken * claudeTokens(history, anchor.capturedAt);
    } else {
        // After the reset, the reset moves forward by whole windows until it passes now. With a
        // 10080-minute window and now 2 days past the reset, floor(2/7)+1 = 1, so the new reset is
        // one week later. Use is then the rate times the tokens since that window began.
        double window = anchor.windowDurationMins * 60;
        double windows = std::floor(age(anchor.resetAt, now) / window) + 1;
        resetAt = addSeconds(anchor.resetAt, windows * window);
        used = anchor.pctPerToken * claudeTokens(history, addSeconds(resetAt, -window));
    }
    return estimate(WindowKind::sevenDay, clampPercent(used), resetAt, anchor, accountKey, now);
}

// True when every code point is a decimal, letter or other number. An empty piece is true, but
// `displayName` skips empty pieces.
bool isPieceNumeric(const icu::UnicodeString& piece) {
    for (int32_t i = 0; i < piece.length();) {
        UChar32 c = piece.char32At(i);
        int8_t type = u_charType(c);
        if (type != U_DECIMAL_DIGIT_NUMBER && type != U_LETTER_NUMBER && type != U_OTHER_NUMBER)
            return false;
        i += U16_LENGTH(c);
    }
    return true;
}

// Only the first code point is upper-cased, with the root locale, so "opus" gives "Opus". The
// piece must not be empty.
std::string capitalised(const icu::UnicodeString& piece) {
    UChar32 first = piece.char32At(0);
    int32_t firstLength = U16_LENGTH(first);
    icu::UnicodeString head = piece.tempSubString(0, firstLength);
    head.toUpper(icu::Locale::getRoot());
    std::string out;
    head.append(piece.tempSubString(firstLength)).toUTF8String(out);
    return out;
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i)
            out += separator;
        out += parts[i];
    }
    return out;
}

} // namespace

bool isLiveSource(std::string_view source) {
    return std::find(liveSources.begin(), liveSources.end(), source) != liveSources.end();
}

std::string encodeDate(Date date) {
    return formatISO8601(date);
}

// A non-string value or text that parseISO8601 rejects gives none.
std::optional<Date> decodeDate(const nlohmann::json& value) {
    if (!value.is_string())
        return std::nullopt;
    return parseISO8601(value.get_ref<const std::string&>());
}

// Only present fields are written, so a round trip through `fromJson` keeps absent fields absent.
nlohmann::json CurrentSettings::toJson() const {
    nlohmann::json json = nlohmann::json::object();
    if (modelId)
        json["modelId"] = *modelId;
    if (modelDisplayName)
        json["modelDisplayName"] = *modelDisplayName;
    if (effortLevel)
        json["effortLevel"] = *effortLevel;
    if (thinkingEnabled)
        json["thinkingEnabled"] = *thinkingEnabled;
    if (capturedAt)
        json["capturedAt"] = encodeDate(*capturedAt);
    if (metadataSource)
        json["metadataSource"] = *metadataSource;
    if (isMixed)
        json["isMixed"] = *isMixed;
    if (speedMode)
        json["speedMode"] = *speedMode;
    return json;
}

std::optional<CurrentSettings> CurrentSettings::fromJson(const nlohmann::json& json) {
    if (!json.is_object())
        return std::nullopt;
    try {
        CurrentSettings settings;
        settings.modelId = optionalString(json, "modelId");
        settings.modelDisplayName = optionalString(json, "modelDisplayName");
        settings.effortLevel = optionalString(json, "effortLevel");
        settings.thinkingEnabled = optionalBool(json, "thinkingEnabled");
        settings.capturedAt = optionalDate(json, "capturedAt");
        settings.metadataSource = optionalString(json, "metadataSource");
        settings.isMixed = optionalBool(json, "isMixed");
        settings.speedMode = optionalString(json, "speedMode");
        return settings;
    } catch (const DecodeError&) {
        return std::nullopt;
    }
}

std::optional<CurrentSettings> CurrentSettings::decode(std::string_view text) {
    nlohmann::json json = JSONFileText::parse(text);
    if (json.is_discarded())
        return std::nullopt;
    return fromJson(json);
}

// Absent windows are left out, and one non-finite window makes the whole encode none.
std::optional<std::string> Anchor::encode() const {
    nlohmann::json json = nlohmann::json::object();
    if (accountKey)
        json["accountKey"] = *accountKey;
    if (scopeStartedAt)
        json["scopeStartedAt"] = encodeDate(*scopeStartedAt);
    for (const auto& [key, window] : {std::pair{"fiveHour", &fiveHour}, std::pair{"sevenDay", &sevenDay}}) {
        if (!*window)
            continue;
        auto encoded = windowJson(**window);
        if (!encoded)
            return std::nullopt;
        json[key] = std::move(*encoded);
    }
    return json.dump();
}

// Unknown members are ignored, and any decode error makes the whole anchor none.
std::optional<Anchor> Anchor::decode(std::string_view text) {
    nlohmann::json json = JSONFileText::parse(text);
    if (json.is_discarded() || !json.is_object())
        return std::nullopt;
    try {
        Anchor anchor;
        anchor.accountKey = optionalString(json, "accountKey");
        anchor.scopeStartedAt = optionalDate(json, "scopeStartedAt");
        anchor.fiveHour = optionalWindow(json, "fiveHour");
        anchor.sevenDay = optionalWindow(json, "sevenDay");
        return anchor;
    } catch (const DecodeError&) {
        return std::nullopt;
    }
}

std::filesystem::path metaFile() {
    return LocalFileStore::baseDirectory() / std::string(kMetaFileName);
}
std::filesystem::path anchorFile() {
    return LocalFileStore::baseDirectory() / std::string(kAnchorFileName);
}

// A missing or unreadable file, or undecodable content, gives none.
std::optional<CurrentSettings> readCurrentSettings() {
    auto file = Files::read(metaFile(), kMaxFileBytes);
    if (!file.ok())
        return std::nullopt;
    return CurrentSettings::decode(file.data);
}

namespace {

// The anchor file, the empty anchor when it is missing or undecodable, or none when it is there but
// cannot be read: such a file is not written over. An undecodable one is kept aside at once, since any
// reader may be followed by a write that replaces it.
std::optional<Anchor> anchorToUpdate() {
    StoredFile stored(anchorFile(), "Claude anchor", kMaxFileBytes, false);
    auto file = stored.read();
    if (file.status == StoredFile::Status::unreadable)
        return std::nullopt;
    // Any other status, such as a missing file, starts from the empty anchor.
    if (file.status != StoredFile::Status::ok)
        return Anchor{};
    auto anchor = Anchor::decode(file.data);
    if (!anchor) {
        stored.reject(file.data);
        stored.setAsideBeforeWrite();
    }
    return anchor.value_or(Anchor{});
}

} // namespace

// For reading only, an unreadable file counts as the empty anchor.
Anchor readAnchor() {
    return anchorToUpdate().value_or(Anchor{});
}

bool saveAnchor(const Anchor& anchor) {
    auto encoded = anchor.encode();
    if (!encoded || !WriteOutcomes::shared().writeAtomic(anchorFile(), *encoded)) {
        AppLogger::shared().warn("Could not save the Claude quota anchor.");
        return false;
    }
    return true;
}

// The status-line settings count only when fresh and not before `since`, and they are relabelled
// as coming from the status line. Without a fresh transcript, the result is the status line's
// settings or none.
std::optional<CurrentSettings> mergingCurrentSettings(const std::optional<CurrentSettings>& statusLineFile,
                                                      const std::optional<ClaudeModelContext>& transcript,
                                                      Date now, std::optional<Date> since) {
    std::optional<CurrentSettings> statusLine;
    if (statusLineFile && isFresh(statusLineFile->capturedAt, now, since)) {
        statusLine = statusLineFile;
        statusLine->metadataSource = "claude.statusline";
    }
    if (!transcript || !isFresh(transcript->at, now, since))
        return statusLine;

    CurrentSettings result;
    // On equal capture times the status line wins. Its capturedAt is never empty here, because
    // `isFresh` required it.
    if (statusLine && *statusLine->capturedAt >= transcript->at) {
        result = *statusLine;
    } else {
        result.modelId = transcript->id;
        result.modelDisplayName = displayName(transcript->id);
        result.effortLevel = transcript->effort;
        result.capturedAt = transcript->at;
        result.metadataSource = std::string(kTranscriptSource);
        result.isMixed = transcript->isMixed;
    }
    if (transcript->isMixed) {
        result.isMixed = true;
        return result;
    }
    // For example, a status line showing one model 5 minutes ago and a transcript showing another
    // 3 minutes ago give the transcript's settings, marked mixed.
    if (statusLine && age(*statusLine->capturedAt, now) <= kMixedSeconds &&
        age(transcript->at, now) <= kMixedSeconds) {
        bool modelDiffers = !statusLine->modelId || *statusLine->modelId != transcript->id;
        bool effortDiffers = statusLine->effortLevel != transcript->effort;
        if (modelDiffers || effortDiffers)
            result.isMixed = true;
    }
    return result;
}

double clampPercent(double value) {
    // The negated comparison also catches NaN, so NaN gives 0, and 150 gives 140.
    if (!(value > 0)) // negative or undefined
        return 0;
    return std::min(value, kMaxEstimate);
}

bool isReset(const WindowAnchor& anchor, const UsageSnapshot& reading) {
    if (reading.usedPercent <= anchor.usedPercent - kResetDropPercent)
        return true;
    // This is the reading's reset minus the anchor's reset, so only a later reset counts.
    return reading.resetAt && age(anchor.resetAt, *reading.resetAt) > kResetShiftSeconds;
}

UsageSnapshot estimateFiveHour(const WindowAnchor& anchor, const std::optional<std::string>& accountKey,
                               const UsageTokenSource& history, Date now) {
    Date windowStart = estimatedFiveHourWindowStart(anchor, now);
    double used;
    // A zero rate cannot scale tokens, so the last live percent is repeated.
    if (anchor.pctPerToken == 0) {
        used = anchor.usedPercent; // repeats the last live value
    } else if (anchor.accountScopeStartedAt && *anchor.accountScopeStartedAt > windowStart &&
               now < anchor.resetAt) {
        Date from = std::max(*anchor.accountScopeStartedAt, anchor.capturedAt);
        used = clampPercent(anchor.usedPercent + anchor.pctPerToken * claudeTokens(history, from));
    } else {
        // Otherwise the anchor's percent belongs to an earlier window and is dropped, and use is
        // counted from the window start, or from the scope start when that is later.
        Date from =
            anchor.accountScopeStartedAt ? std::max(windowStart, *anchor.accountScopeStartedAt) : windowStart;
        used = clampPercent(anchor.pctPerToken * claudeTokens(history, from));
    }
    // The reset is reported only while it is still in the future.
    std::optional<Date> resetAt = anchor.resetAt > now ? std::optional<Date>(anchor.resetAt) : std::nullopt;
    return estimate(WindowKind::fiveHour, used, resetAt, anchor, accountKey, now);
}

std::optional<WindowAnchor> calibratedWindow(const UsageSnapshot& reading,
                                             const std::optional<WindowAnchor>& prior,
                                             std::optional<Date> scopeStart,
                                             const UsageTokenSource& history) {
    // A reading needs a reset after its own timestamp, a positive finite duration and a finite,
    // non-negative used percent.
    if (!reading.resetAt || *reading.resetAt <= reading.timestamp)
        return std::nullopt;
    if (!reading.windowDurationMins || !std::isfinite(*reading.windowDurationMins) ||
        *reading.windowDurationMins <= 0)
        return std::nullopt;
    if (!std::isfinite(reading.usedPercent) || reading.usedPercent < 0)
        return std::nullopt;
    // `calibrate` feeds readings oldest first, so across runs each reading is used at most once.
    if (prior && prior->capturedAt >= reading.timestamp)
        return std::nullopt; // already used

    bool resetDetected = false;
    if (prior) {
        resetDetected = isReset(*prior, reading);
        if (resetDetected)
            AppLogger::shared().info("Claude " + rawString(reading.windowKind) +
                                     " reset detected: " + wholePercent(prior->usedPercent) + "% → " +
                                     wholePercent(reading.usedPercent) + "%; recalibrating.");
    }

    // For example, a reset at 15:00 with a 300-minute window gives a window start of 10:00.
    Date windowStart = addSeconds(*reading.resetAt, -*reading.windowDurationMins * 60);
    Date effectiveStart = scopeStart ? std::max(windowStart, *scopeStart) : windowStart;
    double rate = 0;
    // When the scope did not begin inside the window, all the window's tokens are attributable.
    // For example, 30% over 600000 tokens gives 0.00005 per token, and zero tokens gives rate 0.
    if (effectiveStart == windowStart) {
        std::int64_t tokens = claudeTokens(history, windowStart);
        rate = tokens > 0 ? reading.usedPercent / static_cast<double>(tokens) : 0;
    } else if (prior && !resetDetected) {
        std::int64_t tokens = claudeTokens(history, std::max(effectiveStart, prior->capturedAt));
        double delta = reading.usedPercent - prior->usedPercent;
        rate = delta > 0 && tokens > 0 ? delta / static_cast<double>(tokens) : prior->pctPerToken;
    }

    // With the scope inside the window and no usable prior, or after a reset, the rate stays 0,
    // and `usable` then honours the window only until it expires.
    WindowAnchor window;
    window.usedPercent = reading.usedPercent;
    window.pctPerToken = rate;
    window.resetAt = *reading.resetAt;
    window.windowDurationMins = *reading.windowDurationMins;
    window.capturedAt = reading.timestamp;
    window.accountScopeStartedAt = scopeStart;
    return window;
}

// Only Claude five-hour and seven-day readings from a live source, with a matching limit id if
// any, and at most 20 minutes old are used; readings from the future are skipped.
void calibrate(std::span<const UsageSnapshot* const> readings, const UsageTokenSource& history, Date now) {
    // By address: a busy status line leaves thousands of live readings in the last hours.
    std::vector<const UsageSnapshot*> live;
    for (const UsageSnapshot* at : readings) {
        const UsageSnapshot& reading = *at;
        if (reading.provider != Provider::claude)
            continue;
        if (reading.windowKind != WindowKind::fiveHour && reading.windowKind != WindowKind::sevenDay)
            continue;
        if (reading.limitId && reading.limitId != windowLimitId(reading.windowKind))
            continue;
        if (!isLiveSource(*reading.source))
            continue;
        double readingAge = age(reading.timestamp, now);
        if (readingAge < 0 || readingAge >= kLiveMaxAgeSeconds)
            continue;
        live.push_back(at);
    }
    if (live.empty())
        return;
    // Oldest first and stable, so each window's anchor advances through the readings in order and
    // the newest one wins.
    std::stable_sort(live.begin(), live.end(), [](const UsageSnapshot* a, const UsageSnapshot* b) {
        return a->timestamp < b->timestamp;
    });

    // When the anchor file exists but cannot be read, nothing is calibrated and the file is not
    // touched.
    std::optional<Anchor> read = anchorToUpdate();
    if (!read)
        return;
    Anchor& anchor = *read;
    bool changed = false;
    for (const UsageSnapshot* at : live) {
        const UsageSnapshot& reading = *at;
        auto& slot = reading.windowKind == WindowKind::fiveHour ? anchor.fiveHour : anchor.sevenDay;
        if (auto window = calibratedWindow(reading, slot, anchor.scopeStartedAt, history)) {
            slot = window;
            changed = true;
        }
    }
    // The anchor is saved once, and only when some window changed.
    if (changed)
        saveAnchor(anchor);
}

// The rate must be finite and non-negative, and any positive rate is usable.
bool usable(const WindowAnchor& anchor, bool rolling, Date now) {
    if (!std::isfinite(anchor.pctPerToken) || anchor.pctPerToken < 0)
        return false;
    if (anchor.pctPerToken > 0)
        return true;
    // A zero-rate anchor only repeats its value, so it is usable only from its capture until its
    // reset. The rolling five-hour window must also be within one duration of the scope start or,
    // failing that, the capture; for example, captured at 10:00 with 300 minutes, it is usable
    // until 15:00.
    if (now < anchor.capturedAt)
        return false;
    if (!(now < anchor.resetAt))
        return false;
    if (rolling) {
        Date from = anchor.accountScopeStartedAt.value_or(anchor.capturedAt);
        return now < addSeconds(from, anchor.windowDurationMins * 60);
    }
    return true;
}

Date estimatedFiveHourWindowStart(const WindowAnchor& anchor, Date now) {
    // For example, at 12:00 with 300 minutes, a reset at 11:00 makes the start 11:00, while a
    // reset at 16:00 leaves it at 07:00. Tokens from before the reset belong to the previous
    // window.
    Date earliest = addSeconds(now, -anchor.windowDurationMins * 60);
    if (anchor.resetAt >= earliest && anchor.resetAt <= now)
        return anchor.resetAt;
    return earliest;
}

// The five-hour estimate comes first, then the seven-day one, each only when its window is present
// and usable.
std::vector<UsageSnapshot> estimatedSnapshots(const UsageTokenSource& history, Date now) {
    Anchor anchor = readAnchor();
    std::vector<UsageSnapshot> estimates;
    if (anchor.fiveHour && usable(*anchor.fiveHour, true, now))
        estimates.push_back(estimateFiveHour(*anchor.fiveHour, anchor.accountKey, history, now));
    if (anchor.sevenDay && usable(*anchor.sevenDay, false, now))
        estimates.push_back(estimateSevenDay(*anchor.sevenDay, anchor.accountKey, history, now));
    return estimates;
}

bool useAccountScope(const std::optional<std::string>& key, std::optional<Date> since) {
    // Whose anchor a file that cannot be read holds is not known: no estimate, and the file stays.
    std::optional<Anchor> read = anchorToUpdate();
    if (!read)
        return false;
    const Anchor& anchor = *read;
    // With no key, the anchor is used only when it has no key either.
    if (!key)
        return !anchor.accountKey;
    if (anchor.accountKey == key)
        return true;
    // For any other key, the whole anchor is replaced by one with no windows, bound to the key
    // from `since`. The result is whether that save succeeded.
    Anchor rebound;
    rebound.accountKey = key;
    rebound.scopeStartedAt = since;
    return saveAnchor(rebound);
}

// Gives `now` when the anchor belongs to another account or has no start.
Date scopeStart(const std::string& verifiedKey, Date now) {
    Anchor anchor = readAnchor();
    if (anchor.accountKey == verifiedKey)
        return anchor.scopeStartedAt.value_or(now);
    return now;
}

// Clears both windows but keeps the account key and scope start. An encode or write failure gives
// false, without a log line.
bool reset() {
    Anchor anchor = readAnchor();
    anchor.fiveHour.reset();
    anchor.sevenDay.reset();
    auto encoded = anchor.encode();
    return encoded && WriteOutcomes::shared().writeAtomic(anchorFile(), *encoded);
}

// For example, "claude-sonnet-4-5[1m]" gives "Sonnet 4.5 (1M context)", and
// "claude-3-5-haiku-12345678" gives "3.5 Haiku".
std::string displayName(std::string_view modelId) {
    std::string_view id = modelId;
    bool oneMillion = Text::endsWith(id, "[1m]");
    if (oneMillion)
        id.remove_suffix(4);
    if (Text::startsWith(id, "claude-"))
        id.remove_prefix(7);

    std::vector<std::string> words;
    std::vector<std::string> numbers;
    // Adjacent number pieces are joined with dots into one word, and a non-number piece ends the
    // run.
    auto flushNumbers = [&] {
        if (!numbers.empty())
            words.push_back(joined(numbers, "."));
        numbers.clear();
    };
    for (std::string_view piece : Text::split(id, '-')) {
        if (piece.empty())
            continue;
        icu::UnicodeString text =
            icu::UnicodeString::fromUTF8(icu::StringPiece(piece.data(), static_cast<int32_t>(piece.size())));
        if (isPieceNumeric(text)) {
            if (text.countChar32() <= 7) // longer runs are date stamps
                numbers.emplace_back(piece);
            continue;
        }
        flushNumbers();
        words.push_back(capitalised(text));
    }
    flushNumbers();
    std::string name = joined(words, " ");
    if (oneMillion)
        name += " (1M context)";
    return name;
}

} // namespace lumetra::ClaudeEstimator
