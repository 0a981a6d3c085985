#pragma once

#include "core/Models/ClaudeExtraUsage.h"
#include "core/Models/UsageSnapshot.h"
#include "core/Platform/HttpClient.h"
#include "core/Platform/Lifeline.h"
#include "core/Platform/RunLoop.h"
#include "core/Platform/SerialQueue.h"
#include "core/Providers/Claude/ClaudeAccountIdentity.h"
#include "core/Providers/Claude/ClaudeCredentialSource.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace lumetra {

// Reads the Claude Code account's plan limits from the Claude service with the credential Claude Code
// keeps, verifying which account the token belongs to first. Reads run one at a time on their own
// queue; results, statuses and extra usage are delivered on the main loop.
class ClaudeOAuthUsage final {
public:
    struct Status {
        enum class Kind { ok, httpError, networkError, tokenExpired, noCredential, parseError };
        Kind kind = Kind::parseError;
        int windows = 0;     // ok
        long code = 0;       // httpError
        std::string message; // networkError

        static Status ok(int windows) { return {Kind::ok, windows, 0, {}}; }
        static Status httpError(long code) { return {Kind::httpError, 0, code, {}}; }
        static Status networkError(std::string message) {
            return {Kind::networkError, 0, 0, std::move(message)};
        }
        static Status tokenExpired() { return {Kind::tokenExpired, 0, 0, {}}; }
        static Status noCredential() { return {Kind::noCredential, 0, 0, {}}; }
        static Status parseError() { return {Kind::parseError, 0, 0, {}}; }

        std::string label() const;
        bool isHttpError(long status) const { return kind == Kind::httpError && code == status; }
        bool operator==(const Status&) const = default;
    };

    struct Credential {
        std::optional<std::string> accountKey;
        std::optional<std::string> subscriptionType;
        std::optional<std::string> rateLimitTier;
        std::string accessToken;
        Date expiresAt;
    };

    using Transport = std::function<HttpResponse(const HttpRequest&)>;
    using Completion = std::function<void(std::vector<UsageSnapshot>)>;
    using ScopeStart = std::function<Date(const std::string& verifiedKey, Date now)>;

    struct Dependencies {
        std::shared_ptr<const ClaudeCredentialSource> credentials; // default: the platform's
        Transport transport;                                       // default: the shared HTTPS client
        const Clock* clock = nullptr;                              // default: the system clock
        ScopeStart scopeStart;                                     // default: the Claude estimator's
    };

    explicit ClaudeOAuthUsage(RunLoop& mainLoop);
    ClaudeOAuthUsage(RunLoop& mainLoop, Dependencies dependencies);
    ~ClaudeOAuthUsage();
    ClaudeOAuthUsage(const ClaudeOAuthUsage&) = delete;
    ClaudeOAuthUsage& operator=(const ClaudeOAuthUsage&) = delete;

    // Starts one read and returns at once. On the main loop, after lastStatus() (and on success
    // lastExtraUsage()) are updated, `completion` gets the rows; the list is empty unless the status is ok.
    void fetch(Completion completion);

    // Main thread only.
    std::optional<Status> lastStatus() const { return m_lastStatus; }
    std::optional<ClaudeExtraUsage> lastExtraUsage() const { return m_lastExtraUsage; }
    void clearExtraUsage();

    // The verified account's facts; any thread.
    std::optional<std::string> accountKey() const;
    std::optional<std::string> subscriptionType() const;
    std::optional<std::string> rateLimitTier() const;
    std::optional<Date> identityStartedAt() const;
    std::optional<std::string> personalTierLabel() const;
    bool isPooledAccount() const;
    // The plan label when known, else the subscription type with each word capitalised, else
    // "Claude account".
    static std::string accountLabel(const std::optional<std::string>& personalTierLabel,
                                    const std::optional<std::string>& subscriptionType);

    // Reads and checks the credential; as a side effect records its account facts. Any thread.
    std::optional<Credential> readCredential();

    // GET "/api/oauth/usage" on the Claude API host; 10 s time-out.
    static HttpRequest usageRequest(const std::string& accessToken);
    // The Ultra decision from the verified profile, falling back to the credential's own facts.
    static bool isUltra(const std::optional<ClaudeAccountIdentity::Profile>& profile,
                        const Credential& credential);

private:
    void read(Completion completion);
    void finish(Status status, std::vector<UsageSnapshot> rows, Completion completion);
    void postToMain(std::function<void()> task);
    std::optional<std::string> knownAccountKey(const std::string& token);
    void setAccountInfo(std::optional<std::string> subscriptionType, std::optional<std::string> tier,
                        std::optional<std::string> key);

    RunLoop& m_main;
    Dependencies m_deps;
    // Main-loop tasks go through it: the reader may be gone by the time they run.
    Lifeline m_lifeline{m_main};

    mutable std::mutex m_subLock;
    std::optional<std::string> m_accountKey;
    std::optional<std::string> m_subscriptionType;
    std::optional<std::string> m_rateLimitTier;
    std::optional<std::string> m_identityToken;
    std::optional<Date> m_identityStartedAt;

    // Fetch queue only.
    ClaudeAccountIdentity::Cache m_profileCache;
    std::optional<Status> m_lastStatusOnQueue;

    // Main thread only.
    std::optional<Status> m_lastStatus;
    std::optional<ClaudeExtraUsage> m_lastExtraUsage;

    // Last, so that it is destroyed (and drained) first.
    SerialQueue m_fetchQueue{"lumetra.claude.oauth"};
};

} // namespace lumetra
