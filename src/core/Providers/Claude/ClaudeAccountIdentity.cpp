/*
 * Turns a Claude access token into an account profile. `request` builds the profile call,
 * `profile` parses its reply into a hashed key and two optional organisation fields, and
 * `Cache::resolve` joins the two for one token at a time. The cache holds a single entry keyed by
 * the token's SHA-256 fingerprint, so a different token replaces it. It fetches again only once
 * kRetrySeconds have passed since the last attempt, whether that attempt succeeded or failed. The
 * fetch is passed in: the two-argument `resolve` sends through the shared HTTP client, and other
 * callers can supply their own.
 */
#include "core/Providers/Claude/ClaudeAccountIdentity.h"

#include "core/Platform/Crypto.h"
#include "core/Platform/ProviderHosts.h"
#include "core/Platform/Text.h"
#include "core/Utilities/JSONFileText.h"

#include <nlohmann/json.hpp>

namespace lumetra::ClaudeAccountIdentity {

namespace {

// Gives the "uuid" member only when it is a string that Crypto::parseUUID accepts; a missing,
// non-string or malformed value makes the caller's profile none.
std::optional<std::string> uuidOf(const nlohmann::json& object) {
    auto it = object.find("uuid");
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    const auto& text = it->get_ref<const std::string&>();
    if (!Crypto::parseUUID(text))
        return std::nullopt;
    return text;
}

// A present member of another type reads as absent here, so a wrong type never fails the profile.
std::optional<std::string> optionalText(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

} // namespace

HttpRequest request(const std::string& accessToken) {
    HttpRequest request;
    request.method = "GET";
    request.url = ProviderHosts::url(ProviderHosts::claudeAPI(), "/api/oauth/profile");
    request.headers = {{"Authorization", "Bearer " + accessToken}, {"anthropic-beta", "oauth-2025-04-20"}};
    request.timeout = std::chrono::seconds(5);
    return request;
}

std::optional<Profile> profile(std::string_view data) {
    nlohmann::json json = JSONFileText::parse(data);
    if (json.is_discarded() || !json.is_object())
        return std::nullopt;
    auto account = json.find("account");
    auto organization = json.find("organization");
    if (account == json.end() || !account->is_object() || organization == json.end() ||
        !organization->is_object())
        return std::nullopt;
    // Both UUIDs are required, while the organisation type and rate-limit tier stay optional.
    auto accountID = uuidOf(*account);
    auto organizationID = uuidOf(*organization);
    if (!accountID || !organizationID)
        return std::nullopt;
    // Lower-casing both UUIDs gives the same key whatever letter case the server uses. SHA-256 hex
    // is 64 digits and the key keeps the first 24.
    std::string input =
        "claude-profile:" + Text::lowercased(*accountID) + ":" + Text::lowercased(*organizationID);
    Profile result;
    result.key = Crypto::sha256Hex(input).substr(0, 24); // the first 12 bytes
    result.organizationType = optionalText(*organization, "organization_type");
    result.rateLimitTier = optionalText(*organization, "rate_limit_tier");
    return result;
}

std::optional<Profile> Cache::resolve(const std::string& token, Date now, const Fetch& fetch) {
    std::string fingerprint = Crypto::sha256Hex(token);
    // An entry for another token counts as no entry and is overwritten by this call.
    const Entry* cached = m_entry && m_entry->fingerprint == fingerprint ? &*m_entry : nullptr;
    // A clock set back counts as recent too.
    if (cached && secondsBetween(cached->attemptedAt, now) < kRetrySeconds)
        return cached->profile;

    // For example, an attempt at t is reused up to t+299 s, and the call at t+300 s fetches again.
    HttpResponse response = fetch(request(token));
    // Only a transport success with status 200 and a non-empty body counts. A body that `profile`
    // rejects falls through to the failure path.
    if (response.error == HttpError::none && response.statusCode == 200 && !response.body.empty()) {
        if (auto fetched = profile(response.body)) {
            m_entry = Entry{fingerprint, fetched, now};
            return fetched;
        }
    }
    // A failed refresh keeps only the key of an earlier success for the same token.
    std::optional<Profile> fallback;
    // The failure is stamped `now`, so the next fetch waits a full retry period. Without an
    // earlier success for this token, the cached result is none.
    if (cached && cached->profile)
        fallback = Profile{cached->profile->key, std::nullopt, std::nullopt};
    m_entry = Entry{fingerprint, fallback, now};
    return fallback;
}

std::optional<Profile> Cache::resolve(const std::string& token, Date now) {
    // The shared client's `send` is the fetch, and it blocks until the reply or the time-out.
    return resolve(token, now, [](const HttpRequest& request) { return HttpClient::shared().send(request); });
}

} // namespace lumetra::ClaudeAccountIdentity
