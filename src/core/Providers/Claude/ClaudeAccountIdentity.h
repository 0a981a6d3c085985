#pragma once

#include "core/Platform/Clock.h"
#include "core/Platform/HttpClient.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace lumetra::ClaudeAccountIdentity {

// Which account a Claude access token belongs to, as an opaque key that reveals neither identifier.
struct Profile {
    std::string key; // 24 lower-case hexadecimal digits
    std::optional<std::string> organizationType;
    std::optional<std::string> rateLimitTier;

    bool operator==(const Profile&) const = default;
};

inline constexpr double kRetrySeconds = 300;

// GET "/api/oauth/profile" on the Claude API host with the token as bearer credential; 5 s time-out.
HttpRequest request(const std::string& accessToken);
// Parses a profile reply body; none unless both the account and the organisation carry a UUID.
std::optional<Profile> profile(std::string_view data);

// One token's profile, fetched at most once per 300 s whatever the outcome. Used on one queue only.
class Cache {
public:
    // Sends the request and blocks until it is over.
    using Fetch = std::function<HttpResponse(const HttpRequest&)>;

    std::optional<Profile> resolve(const std::string& token, Date now, const Fetch& fetch);
    // Through the shared HTTPS client.
    std::optional<Profile> resolve(const std::string& token, Date now);

private:
    struct Entry {
        std::string fingerprint; // SHA-256 of the token; the token itself is never kept
        std::optional<Profile> profile;
        Date attemptedAt;
    };
    std::optional<Entry> m_entry;
};

} // namespace lumetra::ClaudeAccountIdentity
