/*
 * Turns GitHub's Copilot user reply into a Quota and finds a token to request it with. fetch sends
 * one authorized GET to the user endpoint and passes the body to snapshot. snapshot either builds
 * a monthly premium-request reading or names why there is no meter. Transport, status and parse
 * failures all become a FetchError message. The token comes from the GitHub CLI through
 * ghCliToken, or from Copilot's JSON token files through copilotFileToken, tokenFromFile and
 * fileToken. ICU handles the date and word case with a fixed POSIX or root locale and UTC, so the
 * user's settings do not change the results.
 */
#include "core/Providers/Copilot/CopilotQuota.h"

#include "core/Models/ReadingPlausibility.h"
#include "core/Platform/Crypto.h"
#include "core/Platform/Files.h"
#include "core/Platform/HttpClient.h"
#include "core/Platform/Paths.h"
#include "core/Platform/ProviderHosts.h"
#include "core/Platform/Text.h"
#include "core/Utilities/JSONFileText.h"
#include "core/Utilities/Shell.h"

#include <nlohmann/json.hpp>
#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace lumetra::CopilotQuota {

namespace {

using Json = nlohmann::json;

constexpr auto kCliTimeout = std::chrono::seconds(3);
constexpr auto kRequestTimeout = std::chrono::seconds(20);
// Upper bound of 1 MiB (1 << 20 bytes), passed to Files::read for each token file.
constexpr std::uint64_t kTokenFileLimit = 1 << 20;

// Midnight UTC of a "yyyy-MM-dd" text; anything more or less than the date gives none.
std::optional<Date> parseResetDate(const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale posix("en_US_POSIX");
    // The POSIX locale fixes how digits and the pattern are read, whatever the user's locale is.
    icu::SimpleDateFormat format(icu::UnicodeString("yyyy-MM-dd", -1, US_INV), posix, status);
    if (U_FAILURE(status))
        return std::nullopt;
    // UTC on the calendar makes a date parse to its midnight in UTC rather than local midnight.
    format.adoptCalendar(new icu::GregorianCalendar(icu::TimeZone::createTimeZone("UTC"), posix, status));
    if (U_FAILURE(status))
        return std::nullopt;
    // Strict parsing rejects out-of-range fields such as month 13 instead of rolling them into the
    // next year.
    format.setLenient(false);
    icu::UnicodeString input = icu::UnicodeString::fromUTF8(text);
    icu::ParsePosition position(0);
    UDate value = format.parse(input, position);
    // The whole input must be consumed, so trailing text such as a time after the date leaves the
    // index short of the length.
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length())
        return std::nullopt;
    // UDate counts milliseconds since the Unix epoch, hence the division by 1000.
    return fromUnixSeconds(value / 1000.0);
}

// Each word (split at spaces, tabs and line breaks) starts upper case and goes on lower case.
std::string capitalizedWords(const std::string& text) {
    // Works in code points, so a character outside the BMP is read whole, and each one is cased
    // alone with the root locale. Example: "pro_plus business" becomes "Pro_plus Business", since
    // the underscore is not a separator.
    icu::UnicodeString input = icu::UnicodeString::fromUTF8(text);
    icu::UnicodeString out;
    bool wordStart = true;
    for (int32_t i = 0; i < input.length();) {
        UChar32 c = input.char32At(i);
        i += U16_LENGTH(c);
        // The separators are the ASCII whitespace controls plus NEL, LINE SEPARATOR and PARAGRAPH
        // SEPARATOR; each is copied unchanged.
        bool separator = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0x0B || c == 0x0C ||
                         c == 0x85 || c == 0x2028 || c == 0x2029;
        if (separator) {
            out.append(c);
            wordStart = true;
            continue;
        }
        icu::UnicodeString one(c);
        if (wordStart)
            one.toUpper(icu::Locale::getRoot());
        else
            one.toLower(icu::Locale::getRoot());
        out.append(one);
        wordStart = false;
    }
    std::string result;
    out.toUTF8String(result);
    return result;
}

// A file that Files::read does not report as ok gives no token, so copilotFileToken moves on to
// the next file.
std::optional<std::string> tokenFromFile(const std::filesystem::path& path) {
    auto file = Files::read(path, kTokenFileLimit);
    if (!file.ok())
        return std::nullopt;
    return fileToken(file.data);
}

} // namespace

// ProviderHosts::githubAPI() supplies the host; the path is fixed.
std::string endpoint() {
    return ProviderHosts::url(ProviderHosts::githubAPI(), "/copilot_internal/user");
}

// The same host is the key prefix fileToken looks for and the --hostname passed to gh.
std::string githubHost() {
    return "github.com";
}

// Failures are checked in order. A transport error keeps the client's message. A non-success
// status or an empty body becomes "HTTP <code>". A body that snapshot cannot use becomes
// "unexpected user response". Anything else, gauge or reason, is returned as the Quota.
FetchResult fetch(const std::string& token, const Clock& clock, const HttpClient& http) {
    HttpRequest request;
    request.url = endpoint();
    request.timeout = kRequestTimeout;
    // The token goes out with the "token" scheme, not "Bearer".
    request.headers = {
        {"Authorization", "token " + token},
        {"User-Agent", "GitHubCopilotChat/0.26.7"},
        {"Editor-Version", "vscode/1.104.1"},
    };
    HttpResponse response = http.send(request);
    if (response.error != HttpError::none)
        return FetchError{response.errorMessage};
    if (!response.succeeded() || response.body.empty())
        return FetchError{"HTTP " + std::to_string(response.statusCode)};
    // The reading is stamped with clock.now(), taken after the reply has arrived.
    auto quota = snapshot(response.body, clock.now());
    if (!quota)
        return FetchError{"unexpected user response"};
    return *quota;
}

// Missing quota_snapshots or premium_interactions objects give none, which fetch reports as an
// unusable reply.
std::optional<Quota> snapshot(std::string_view body, Date now) {
    Json root = JSONFileText::parse(body);
    if (root.is_discarded() || !root.is_object())
        return std::nullopt;
    auto snapshots = root.find("quota_snapshots");
    if (snapshots == root.end() || !snapshots->is_object())
        return std::nullopt;
    auto pi = snapshots->find("premium_interactions");
    if (pi == snapshots->end() || !pi->is_object())
        return std::nullopt;

    // unlimited: true wins over every other field, even has_quota or a percentage.
    auto unlimited = pi->find("unlimited");
    if (unlimited != pi->end() && unlimited->is_boolean() && unlimited->get<bool>())
        return Quota::noGauge(kUnlimitedReason);

    // An explicit has_quota boolean decides whether the account is metered, and entitlement counts
    // only when it is absent. So entitlement 300 with has_quota false is still token-billed.
    bool metered = false;
    auto hasQuota = pi->find("has_quota");
    if (hasQuota != pi->end() && hasQuota->is_boolean()) {
        metered = hasQuota->get<bool>();
    } else {
        auto entitlement = pi->find("entitlement");
        metered = entitlement != pi->end() && entitlement->is_number() && entitlement->get<double>() > 0;
    }
    if (!metered)
        return Quota::noGauge(kTokenBilledReason);

    // A metered account without a numeric percentage gives none rather than a no-gauge reason.
    auto remaining = pi->find("percent_remaining");
    if (remaining == pi->end() || !remaining->is_number())
        return std::nullopt;
    // Example: percent_remaining 37.5 gives used 62.5, 120 gives 0 and -5 gives 100 after the
    // clamp.
    double used = std::clamp(100.0 - remaining->get<double>(), 0.0, 100.0);

    UsageSnapshot reading;
    reading.id = Crypto::randomUUID();
    reading.provider = Provider::copilot;
    reading.timestamp = now;
    reading.windowKind = WindowKind::monthly;
    reading.usedPercent = used;
    reading.remainingPercent = std::max(0.0, 100.0 - used);
    // A missing or malformed reset date leaves resetAt empty; it does not reject the reading.
    if (auto reset = root.find("quota_reset_date"); reset != root.end() && reset->is_string())
        reading.resetAt = parseResetDate(reset->get<std::string>());
    // 43200 minutes is 30 days.
    reading.windowDurationMins = 43200;
    reading.limitName = "Premium requests";
    if (auto plan = root.find("copilot_plan"); plan != root.end() && plan->is_string())
        reading.planType = capitalizedWords(plan->get<std::string>());
    reading.source = "copilot.user";
    reading.sourceConfidence = SourceConfidence::high;
    // A reading the plausibility check refuses makes the whole reply unusable, not a no-gauge
    // result.
    auto admitted = ReadingPlausibility::admitted(std::move(reading), now);
    if (!admitted)
        return std::nullopt;
    return Quota::gauge(std::move(*admitted));
}

// Members whose key is the host, or starts with the host and a colon, are tried in key order.
// Non-object values and missing, non-string or empty oauth_token values are skipped.
std::optional<std::string> fileToken(std::string_view bytes) {
    Json root = JSONFileText::parse(bytes);
    if (root.is_discarded() || !root.is_object())
        return std::nullopt;
    const std::string host = githubHost();
    // nlohmann keeps object members sorted by key, which is the order wanted here.
    for (const auto& [key, value] : root.items()) {
        // Because of that sorting, a bare "github.com" key is tried before any "github.com:..."
        // key.
        if (key != host && !Text::startsWith(key, host + ":"))
            continue;
        if (!value.is_object())
            continue;
        auto token = value.find("oauth_token");
        if (token != value.end() && token->is_string() && !token->get_ref<const std::string&>().empty())
            return token->get<std::string>();
    }
    return std::nullopt;
}

// apps.json comes first, so its token wins when both files hold one.
std::vector<std::filesystem::path> copilotTokenFiles() {
    auto folder = Paths::home() / ".config/github-copilot";
    return {folder / "apps.json", folder / "hosts.json"};
}

std::optional<std::string> copilotFileToken() {
    for (const auto& file : copilotTokenFiles())
        if (auto token = tokenFromFile(file))
            return token;
    return std::nullopt;
}

std::optional<std::string> ghCliToken(const WaitClock& clock) {
    auto gh = Shell::which("gh");
    if (!gh)
        return std::nullopt;
    // A missing gh, a run Shell::run reports as failed, or a non-zero exit gives no token, and the
    // caller then falls back to the token files.
    auto result = Shell::run(*gh, {"auth", "token", "--hostname", githubHost()}, kCliTimeout, clock);
    if (!result || result->status != 0)
        return std::nullopt;
    // Surrounding whitespace such as a trailing line break is trimmed, and output that is only
    // whitespace gives none.
    std::string token(Text::trimmed(result->output));
    if (token.empty())
        return std::nullopt;
    return token;
}

} // namespace lumetra::CopilotQuota
