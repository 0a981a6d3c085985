#pragma once

#include "core/Models/UsageSnapshot.h"
#include "core/Platform/Clock.h"
#include "core/Platform/HttpClient.h"
#include "core/Platform/WaitClock.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace lumetra::CopilotQuota {

// The premium-request allowance: a metered reading, or the reason there is no meter to show.
class Quota {
public:
    static Quota gauge(UsageSnapshot reading) { return Quota(std::move(reading)); }
    static Quota noGauge(std::string reason) { return Quota(std::move(reason)); }

    bool isGauge() const { return std::holds_alternative<UsageSnapshot>(m_value); }
    const UsageSnapshot* reading() const { return std::get_if<UsageSnapshot>(&m_value); }
    // The no-gauge reason, or empty for a gauge.
    std::string reason() const {
        auto* r = std::get_if<std::string>(&m_value);
        return r ? *r : std::string();
    }

private:
    explicit Quota(std::variant<UsageSnapshot, std::string> value) : m_value(std::move(value)) {}
    std::variant<UsageSnapshot, std::string> m_value;
};

struct FetchError {
    std::string message;
};

using FetchResult = std::variant<Quota, FetchError>;

inline constexpr const char* kUnlimitedReason = "premium requests unlimited";
inline constexpr const char* kTokenBilledReason = "no premium quota (token-based billing)";

// The Copilot user endpoint on the GitHub API host.
std::string endpoint();
// The GitHub web host the CLI and Copilot's token files are keyed by.
std::string githubHost();

// One blocking request for the allowance (20 s). Never call it on the main thread.
// `clock` stamps the reading.
FetchResult fetch(const std::string& token, const Clock& clock = SystemClock::shared(),
                  const HttpClient& http = HttpClient::shared());
// The user reply's allowance; none when the body is not a usable reply.
std::optional<Quota> snapshot(std::string_view body, Date now);
// The token of one of Copilot's token files ("apps.json", "hosts.json").
std::optional<std::string> fileToken(std::string_view bytes);
// Copilot's token files, in the order they are read: ~/.config/github-copilot/apps.json, then hosts.json.
std::vector<std::filesystem::path> copilotTokenFiles();
// The token from the first of Copilot's token files that holds one.
std::optional<std::string> copilotFileToken();
// The token `gh auth token` prints (3 s at most, on `clock`).
std::optional<std::string> ghCliToken(const WaitClock& clock = WaitClock::real());

} // namespace lumetra::CopilotQuota
