/*
 * Reads Grok's billing API into one UsageSnapshot and finds the API key to request it with. fetch
 * first asks for the credit report, and a weekly or monthly credit period becomes a reading from
 * creditUsagePercent. Otherwise a second request goes to the plain endpoint, and snapshot parses
 * that reply, again telling the two forms apart. The body helper turns transport errors, 401 and
 * other failures into FetchError messages. Each reading passes ReadingPlausibility before it is
 * returned. The key is the first non-empty "key" found among the members of ~/.grok/auth.json.
 */
#include "core/Providers/Grok/GrokBilling.h"

#include "core/Models/ReadingPlausibility.h"
#include "core/Platform/Crypto.h"
#include "core/Platform/Files.h"
#include "core/Platform/HttpClient.h"
#include "core/Platform/Paths.h"
#include "core/Platform/ProviderHosts.h"
#include "core/Utilities/JSONFileText.h"
#include "core/Utilities/JSONLines.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace lumetra::GrokBilling {

namespace {

using Json = nlohmann::json;

constexpr std::uint64_t kSignInFileLimit = 1 << 20;
constexpr auto kRequestTimeout = std::chrono::seconds(20);

// A missing or non-string member, or text that JSONLines::parseDate refuses, gives none.
std::optional<Date> dateMember(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return JSONLines::parseDate(it->get_ref<const std::string&>());
}

// Reads a number wrapped as {"val": n}; for example, "monthlyLimit": {"val": 500} gives 500.
std::optional<double> valMember(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_object())
        return std::nullopt;
    auto val = it->find("val");
    if (val == it->end() || !val->is_number())
        return std::nullopt;
    return val->get<double>();
}

// remainingPercent floors at 0, so a used figure above 100 still shows nothing remaining; capping
// used is left to the caller.
UsageSnapshot reading(Date now, WindowKind window, double used, std::optional<Date> reset,
                      std::optional<double> minutes, const char* limitName) {
    UsageSnapshot r;
    r.id = Crypto::randomUUID();
    r.provider = Provider::grok;
    r.timestamp = now;
    r.windowKind = window;
    r.usedPercent = used;
    r.remainingPercent = std::max(0.0, 100.0 - used);
    r.resetAt = reset;
    r.windowDurationMins = minutes;
    r.limitName = limitName;
    r.source = "grok.billing";
    r.sourceConfidence = SourceConfidence::high;
    return r;
}

} // namespace

std::string endpoint() {
    return ProviderHosts::url(ProviderHosts::grokAPI(), "/v1/billing");
}

BodyResult body(const std::string& url, const std::string& token, const HttpClient& http) {
    HttpRequest request;
    request.url = url;
    request.timeout = kRequestTimeout;
    request.headers = {{"Authorization", "Bearer " + token}};
    HttpResponse response = http.send(request);
    if (response.error != HttpError::none)
        return FetchError{response.errorMessage};
    // 401 is checked before the general success test, so an expired sign-in gets its own message.
    if (response.statusCode == 401)
        return FetchError{kSignInExpired};
    if (!response.succeeded() || response.body.empty())
        return FetchError{"HTTP " + std::to_string(response.statusCode)};
    return std::move(response.body);
}

FetchResult fetch(const std::string& token, const Clock& clock, const HttpClient& http) {
    // A credits body that is not JSON, or whose config is not a credit report, falls through to
    // the plain request. A credit report that is incomplete fails at once, with no second request.
    BodyResult credits = body(endpoint() + "?format=credits", token, http);
    if (auto* error = std::get_if<FetchError>(&credits))
        return *error;
    const std::string& creditsBody = std::get<std::string>(credits);
    Json root = JSONFileText::parse(creditsBody);
    if (!root.is_discarded() && root.is_object()) {
        auto config = root.find("config");
        if (config != root.end() && config->is_object() && isCreditsReport(*config)) {
            auto reading = creditsSnapshot(*config, clock.now());
            if (!reading)
                return FetchError{kIncompleteCreditReport};
            return *reading;
        }
    }
    // Not a credit report: the plain endpoint answers with the monthly limit.
    BodyResult plain = body(endpoint(), token, http);
    if (auto* error = std::get_if<FetchError>(&plain))
        return *error;
    // The plain reply may itself be a credit report, and snapshot handles either form.
    auto reading = snapshot(std::get<std::string>(plain), clock.now());
    if (!reading)
        return FetchError{kUnexpectedResponse};
    return *reading;
}

// The presence of creditUsagePercent is enough, whatever its type. Without it, only a
// currentPeriod.type of "USAGE_PERIOD_TYPE_WEEKLY" marks a report.
bool isCreditsReport(const Json& config) {
    if (!config.is_object())
        return false;
    if (config.contains("creditUsagePercent"))
        return true;
    auto period = config.find("currentPeriod");
    if (period == config.end() || !period->is_object())
        return false;
    auto type = period->find("type");
    return type != period->end() && type->is_string() &&
           type->get_ref<const std::string&>() == "USAGE_PERIOD_TYPE_WEEKLY";
}

std::optional<UsageSnapshot> creditsSnapshot(const Json& config, Date now) {
    auto percent = config.find("creditUsagePercent");
    if (percent == config.end() || !percent->is_number())
        return std::nullopt;
    // A non-finite or negative percentage gives none; a value above 100 is capped to 100 when the
    // reading is built.
    double used = percent->get<double>();
    if (!std::isfinite(used) || used < 0)
        return std::nullopt;
    used += 0.0; // negative zero reads as zero
    auto period = config.find("currentPeriod");
    if (period == config.end() || !period->is_object())
        return std::nullopt;
    auto start = dateMember(*period, "start");
    auto end = dateMember(*period, "end");
    if (!start || !end)
        return std::nullopt;
    // The period's length in minutes also picks the window, and the period's end becomes resetAt.
    double minutes = secondsBetween(*start, *end) / 60.0;
    WindowKind window;
    const char* name;
    // A 7-day period is 10080 minutes and falls in the weekly band. Periods of 28 to 31 days
    // (40320 to 44640 minutes) fall in the monthly band. A five-hour period is 300 minutes and
    // matches neither.
    if (minutes >= 9000 && minutes <= 11000) {
        window = WindowKind::sevenDay;
        name = "Weekly credits";
    } else if (minutes >= 40000 && minutes <= 45000) {
        window = WindowKind::monthly;
        name = "Monthly credits";
    } else {
        // Five-hour periods and any other length are not recorded.
        return std::nullopt;
    }
    return ReadingPlausibility::admitted(reading(now, window, std::min(100.0, used), end, minutes, name),
                                         now);
}

std::optional<UsageSnapshot> monthlySnapshot(const Json& config, Date now) {
    auto limit = valMember(config, "monthlyLimit");
    // A negative limit gives none, while NaN passes this test and is caught by the finiteness
    // check below.
    if (!limit || *limit < 0)
        return std::nullopt;
    auto usedValue = valMember(config, "used");
    // An overflowing number would make a percentage the journal cannot hold.
    if (!usedValue || !std::isfinite(*usedValue) || !std::isfinite(*limit))
        return std::nullopt;
    // Example: 125 used of a 500 limit gives 25%, and 600 of 500 gives an uncapped 120%. A zero
    // limit counts as fully used, at 100%.
    double used = *limit > 0 ? *usedValue / *limit * 100.0 : 100.0;
    // A tiny positive limit can still overflow the quotient to infinity, for example 1e308 used of
    // 1e-10.
    if (!std::isfinite(used))
        return std::nullopt;
    auto start = dateMember(config, "billingPeriodStart");
    auto end = dateMember(config, "billingPeriodEnd");
    // The window length is set only when both period dates parse. resetAt is the end date alone
    // and may be empty.
    std::optional<double> minutes;
    if (start && end)
        minutes = secondsBetween(*start, *end) / 60.0;
    return ReadingPlausibility::admitted(
        reading(now, WindowKind::monthly, used, end, minutes, "Monthly credits"), now);
}

std::optional<UsageSnapshot> snapshot(std::string_view body, Date now) {
    Json root = JSONFileText::parse(body);
    if (root.is_discarded() || !root.is_object())
        return std::nullopt;
    auto config = root.find("config");
    if (config == root.end() || !config->is_object())
        return std::nullopt;
    return isCreditsReport(*config) ? creditsSnapshot(*config, now) : monthlySnapshot(*config, now);
}

// Members are tried in key order. Non-object members and missing, non-string or empty "key" values
// are skipped.
std::optional<std::string> token(std::string_view signInFile) {
    Json root = JSONFileText::parse(signInFile);
    if (root.is_discarded() || !root.is_object())
        return std::nullopt;
    // Object members come in ascending key order.
    for (const auto& [name, value] : root.items()) {
        if (!value.is_object())
            continue;
        auto key = value.find("key");
        if (key != value.end() && key->is_string() && !key->get_ref<const std::string&>().empty())
            return key->get<std::string>();
    }
    return std::nullopt;
}

std::optional<std::string> token() {
    // A file that Files::read does not report as ok gives no key.
    auto file = Files::read(Paths::home() / ".grok/auth.json", kSignInFileLimit);
    if (!file.ok())
        return std::nullopt;
    return token(file.data);
}

} // namespace lumetra::GrokBilling
