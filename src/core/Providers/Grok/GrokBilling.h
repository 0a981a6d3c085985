#pragma once

#include "core/Models/UsageSnapshot.h"
#include "core/Platform/Clock.h"
#include "core/Platform/HttpClient.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace lumetra::GrokBilling {

struct FetchError {
    std::string message;
};

using FetchResult = std::variant<UsageSnapshot, FetchError>;
using BodyResult = std::variant<std::string, FetchError>;

inline constexpr const char* kSignInExpired =
    "Grok sign-in expired \u2014 run `grok` in a terminal to sign in again";
inline constexpr const char* kIncompleteCreditReport = "incomplete credit report";
inline constexpr const char* kUnexpectedResponse = "unexpected billing response";

// The billing endpoint on the Grok CLI's proxy host.
std::string endpoint();

// The credit report, else the plain monthly limit: up to two blocking requests. Never on the main thread.
// `clock` stamps the reading.
FetchResult fetch(const std::string& token, const Clock& clock = SystemClock::shared(),
                  const HttpClient& http = HttpClient::shared());
// One blocking GET with the bearer token (20 s).
BodyResult body(const std::string& url, const std::string& token,
                const HttpClient& http = HttpClient::shared());
// A reply of either form; none when it is not JSON with a `config` object or the form is incomplete.
std::optional<UsageSnapshot> snapshot(std::string_view body, Date now);
bool isCreditsReport(const nlohmann::json& config);
std::optional<UsageSnapshot> creditsSnapshot(const nlohmann::json& config, Date now);
std::optional<UsageSnapshot> monthlySnapshot(const nlohmann::json& config, Date now);
// The API key from the Grok CLI's sign-in file ~/.grok/auth.json.
std::optional<std::string> token();
std::optional<std::string> token(std::string_view signInFile);

} // namespace lumetra::GrokBilling
