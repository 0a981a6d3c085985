#pragma once

#include "core/Platform/Clock.h"
#include "core/Platform/HttpClient.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lumetra {

// How many rate-limit resets the signed-in Codex account has saved, and when they expire.
struct CodexResetCredits {
    std::int64_t availableCount = 0;
    std::vector<Date> expiries; // ascending

    bool operator==(const CodexResetCredits&) const = default;
};

// Reads the reset credits from the ChatGPT backend. The credential key only tells whether the
// signed-in account changed between scheduling and fetching; it is compared, never sent or shown.
struct CodexResetCreditsClient {
    using Completion = std::function<void(std::optional<CodexResetCredits>)>;

    std::function<std::optional<std::string>()> currentKey;
    // Runs in the background and calls `completion` once, on a worker thread.
    std::function<void(std::string key, Completion completion)> fetch;

    // Bound to ~/.codex/auth.json and the real endpoint (LUMETRA_CHATGPT_API_BASE overrides the host).
    static CodexResetCreditsClient live();

    struct Auth {
        std::string token;
        std::string account; // empty when the file names none
        std::string key;     // "account:<id>", else "token:<base64 SHA-256 of the token>"
    };
    static std::optional<Auth> readAuth();
    // The request itself, blocking. None when the account changed, codex is missing, the request
    // fails, the status is not 200 or the reply cannot be read.
    static std::optional<CodexResetCredits> fetchForAccount(const std::string& accountKey,
                                                            const HttpClient& http = HttpClient::shared());
    // "yyyy-MM-dd'T'HH:mm:ss'Z'" in UTC; a fraction before the "Z" is dropped.
    static std::optional<Date> parseDate(const std::string& text);
    static std::string endpoint();
};

} // namespace lumetra
