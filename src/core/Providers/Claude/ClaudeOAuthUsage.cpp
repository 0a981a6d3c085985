/*
 * Reads the Claude Code OAuth credential, resolves the account profile, calls the usage endpoint
 * and turns the reply into usage snapshots. `fetch` queues `read` on `m_fetchQueue`. `read` checks
 * the credential and its expiry, then records the identity token, account key, subscription type,
 * tier and identity start under `m_subLock`, sends the request and hands the rows to `finish`. The
 * const accessors read those account fields under the same lock from any thread.
 * `m_lastExtraUsage` and `m_lastStatus` are only written in tasks sent through `postToMain`, and a
 * change of token or account key posts a reset of the extra usage.
 */
#include "core/Providers/Claude/ClaudeOAuthUsage.h"

#include "core/Platform/ProviderHosts.h"
#include "core/Platform/Text.h"
#include "core/Providers/Claude/ClaudeEstimator.h"
#include "core/Providers/Claude/ClaudeUsageReply.h"
#include "core/Utilities/AppLogger.h"
#include "core/Utilities/JSONFileText.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace lumetra {

namespace {

// Gives none when the key is absent or holds a non-string, so `get` is never called on a value of
// the wrong type.
std::optional<std::string> stringMember(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

// Matches "ultra" only as a whole element of `ClaudeUsageReply::words`, not as a substring of a
// longer word.
bool hasUltraWord(const std::string& text) {
    auto words = ClaudeUsageReply::words(Text::lowercased(text));
    return std::find(words.begin(), words.end(), "ultra") != words.end();
}

} // namespace

std::string ClaudeOAuthUsage::Status::label() const {
    switch (kind) {
    case Kind::ok:
        return "ok (" + std::to_string(windows) + " windows)";
    case Kind::httpError:
        return "HTTP " + std::to_string(code);
    case Kind::networkError:
        return "network: " + message;
    case Kind::tokenExpired:
        return "token expired; waiting for Claude Code to renew it";
    case Kind::noCredential:
        return "no Claude Code credential in credentials file";
    case Kind::parseError:
        return "unrecognised response shape";
    }
    // Reached only if `kind` holds a value outside the listed cases.
    return "";
}

// Delegates with empty dependencies, so the other constructor fills in every default.
ClaudeOAuthUsage::ClaudeOAuthUsage(RunLoop& mainLoop) : ClaudeOAuthUsage(mainLoop, Dependencies{}) {}

// Each dependency left unset gets the production default, so a caller can inject only the parts it
// replaces, such as the transport or the clock.
ClaudeOAuthUsage::ClaudeOAuthUsage(RunLoop& mainLoop, Dependencies dependencies)
    : m_main(mainLoop), m_deps(std::move(dependencies)) {
    if (!m_deps.credentials)
        m_deps.credentials = ClaudeCredentialSource::platformDefault();
    if (!m_deps.transport)
        m_deps.transport = [](const HttpRequest& request) { return HttpClient::shared().send(request); };
    if (!m_deps.clock)
        m_deps.clock = &SystemClock::shared();
    if (!m_deps.scopeStart)
        m_deps.scopeStart = [](const std::string& key, Date now) {
            return ClaudeEstimator::scopeStart(key, now);
        };
}

ClaudeOAuthUsage::~ClaudeOAuthUsage() {
    // Every task meant for the main loop goes through this lifeline, so it is cut before the
    // members those tasks capture through `this` are destroyed.
    m_lifeline.cut();
}

void ClaudeOAuthUsage::postToMain(std::function<void()> task) {
    m_lifeline.handle().post(std::move(task));
}

HttpRequest ClaudeOAuthUsage::usageRequest(const std::string& accessToken) {
    HttpRequest request;
    request.method = "GET";
    request.url = ProviderHosts::url(ProviderHosts::claudeAPI(), "/api/oauth/usage");
    request.timeout = std::chrono::seconds(10);
    request.headers = {{"Authorization", "Bearer " + accessToken},
                       {"anthropic-beta", "oauth-2025-04-20"},
                       {"Content-Type", "application/json"}};
    return request;
}

// The organization type "claude_ultra" wins outright. Otherwise a non-empty profile tier decides
// alone: a tier containing the word "ultra" gives true, a "claude_max" organization counts only
// with the exact tier "default_claude_max_20x", and everything else gives false. For example, org
// "claude_max" with tier "default_claude_max_5x" is false even if the credential says ultra. The
// credential decides only without a profile or profile tier.
bool ClaudeOAuthUsage::isUltra(const std::optional<ClaudeAccountIdentity::Profile>& profile,
                               const Credential& credential) {
    std::optional<std::string> organizationType;
    std::optional<std::string> tier;
    if (profile) {
        if (profile->organizationType)
            organizationType = Text::lowercased(*profile->organizationType);
        if (profile->rateLimitTier)
            tier = Text::lowercased(*profile->rateLimitTier);
    }
    if (profile && organizationType == "claude_ultra")
        return true;
    if (profile && tier && !tier->empty()) {
        if (hasUltraWord(*tier))
            return true;
        if (!organizationType)
            return false;
        if (*organizationType == "claude_max")
            return *tier == "default_claude_max_20x";
        return false;
    }
    if (credential.subscriptionType &&
        Text::lowercased(Text::trimmed(*credential.subscriptionType)) == "ultra")
        return true;
    if (credential.rateLimitTier)
        return hasUltraWord(*credential.rateLimitTier);
    return false;
}

std::optional<ClaudeOAuthUsage::Credential> ClaudeOAuthUsage::readCredential() {
    // Wipes the cached account fields so no stale account stays visible. It clears extra usage
    // only when a key had been known.
    auto fail = [this]() -> std::optional<Credential> {
        bool hadKey;
        {
            std::lock_guard lock(m_subLock);
            m_subscriptionType.reset();
            m_rateLimitTier.reset();
            hadKey = m_accountKey.has_value();
            m_accountKey.reset();
        }
        if (hadKey)
            clearExtraUsage();
        return std::nullopt;
    };
    auto text = m_deps.credentials->read();
    if (!text)
        return fail();
    nlohmann::json root = JSONFileText::parse(*text);
    if (!root.is_object())
        return fail();
    auto oauth = root.find("claudeAiOauth");
    if (oauth == root.end() || !oauth->is_object())
        return fail();
    auto token = stringMember(*oauth, "accessToken");
    auto expires = oauth->find("expiresAt");
    // `expiresAt` must be a finite number; it is treated as milliseconds since the epoch, hence
    // the division by 1000 below.
    if (!token || token->empty() || expires == oauth->end() || !expires->is_number() ||
        !std::isfinite(expires->get<double>()))
        return fail();
    Credential credential;
    credential.accessToken = *token;
    // Keeps the account key only while the token is the one the identity was resolved with.
    credential.accountKey = knownAccountKey(*token);
    credential.subscriptionType = stringMember(*oauth, "subscriptionType");
    credential.rateLimitTier = stringMember(*oauth, "rateLimitTier");
    credential.expiresAt = fromUnixSeconds(expires->get<double>() / 1000.0);
    // Stores the credential's raw subscription type and tier; `read` then replaces them with the
    // profile-based values when it gets that far.
    setAccountInfo(credential.subscriptionType, credential.rateLimitTier, credential.accountKey);
    return credential;
}

// For the same token it returns the cached key. For a different token it drops the key and returns
// none, posting the extra-usage reset outside the lock.
std::optional<std::string> ClaudeOAuthUsage::knownAccountKey(const std::string& token) {
    {
        std::lock_guard lock(m_subLock);
        if (m_identityToken && *m_identityToken == token)
            return m_accountKey;
        m_accountKey.reset();
    }
    clearExtraUsage();
    return std::nullopt;
}

void ClaudeOAuthUsage::setAccountInfo(std::optional<std::string> subscriptionType,
                                      std::optional<std::string> tier, std::optional<std::string> key) {
    // `changed` is computed under the lock, but `clearExtraUsage` runs after the lock is released.
    bool changed;
    {
        std::lock_guard lock(m_subLock);
        m_subscriptionType = std::move(subscriptionType);
        m_rateLimitTier = std::move(tier);
        changed = key != m_accountKey;
        m_accountKey = std::move(key);
    }
    if (changed)
        clearExtraUsage();
}

void ClaudeOAuthUsage::clearExtraUsage() {
    // Reset on the main loop, where `read` and `finish` also write this value.
    postToMain([this] { m_lastExtraUsage.reset(); });
}

std::optional<std::string> ClaudeOAuthUsage::accountKey() const {
    std::lock_guard lock(m_subLock);
    return m_accountKey;
}
std::optional<std::string> ClaudeOAuthUsage::subscriptionType() const {
    std::lock_guard lock(m_subLock);
    return m_subscriptionType;
}
std::optional<std::string> ClaudeOAuthUsage::rateLimitTier() const {
    std::lock_guard lock(m_subLock);
    return m_rateLimitTier;
}
std::optional<Date> ClaudeOAuthUsage::identityStartedAt() const {
    std::lock_guard lock(m_subLock);
    return m_identityStartedAt;
}
std::optional<std::string> ClaudeOAuthUsage::personalTierLabel() const {
    return ClaudeUsageReply::tierLabel(subscriptionType(), rateLimitTier());
}
bool ClaudeOAuthUsage::isPooledAccount() const {
    return ClaudeUsageReply::isPooled(subscriptionType());
}

// Returns at once; `read` runs on the fetch queue and the completion later runs on the main loop.
void ClaudeOAuthUsage::fetch(Completion completion) {
    m_fetchQueue.async([this, completion = std::move(completion)]() mutable { read(std::move(completion)); });
}

void ClaudeOAuthUsage::read(Completion completion) {
    const Date now = m_deps.clock->now();
    auto credential = readCredential();
    if (!credential)
        return finish(Status::noCredential(), {}, std::move(completion));
    // A token within 60 s of expiry counts as expired. For example, with expiry at now + 30 s the
    // result is `tokenExpired` and no request is sent.
    if (!(credential->expiresAt > addSeconds(now, 60)))
        return finish(Status::tokenExpired(), {}, std::move(completion));

    // Without a profile, the account key and scope start stay none.
    auto profile = m_profileCache.resolve(credential->accessToken, now, m_deps.transport);
    std::optional<std::string> profileKey;
    if (profile)
        profileKey = profile->key;
    const bool ultra = isUltra(profile, *credential);
    std::optional<Date> scopeStart;
    if (profile)
        scopeStart = m_deps.scopeStart(profile->key, now);

    std::optional<std::string> organizationType;
    if (profile && profile->organizationType)
        organizationType = Text::lowercased(*profile->organizationType);
    bool clear = false;
    {
        std::lock_guard lock(m_subLock);
        if (scopeStart)
            m_identityStartedAt = scopeStart;
        // Clear when there was no earlier token, the token changed, or the profile key differs
        // from the cached one.
        clear = !m_identityToken || *m_identityToken != credential->accessToken || m_accountKey != profileKey;
        m_identityToken = credential->accessToken;
        m_accountKey = profileKey;
        // Subscription precedence: "ultra", then the organization type minus its "claude_" prefix
        // ("claude_max" gives "max"), then the credential's value.
        if (ultra)
            m_subscriptionType = "ultra";
        else if (organizationType && Text::startsWith(*organizationType, "claude_"))
            m_subscriptionType = organizationType->substr(7);
        else
            m_subscriptionType = credential->subscriptionType;
        if (profile && profile->rateLimitTier)
            m_rateLimitTier = Text::lowercased(*profile->rateLimitTier);
        else
            m_rateLimitTier = credential->rateLimitTier;
    }
    if (clear)
        clearExtraUsage();

    HttpResponse response = m_deps.transport(usageRequest(credential->accessToken));
    if (response.error != HttpError::none)
        return finish(
            Status::networkError(response.errorMessage.empty() ? "no response" : response.errorMessage), {},
            std::move(completion));
    if (response.statusCode != 200)
        return finish(Status::httpError(response.statusCode), {}, std::move(completion));
    nlohmann::json reply = JSONFileText::parse(response.body);
    // An empty body or a non-object reply is a parse error even with status 200.
    if (response.body.empty() || !reply.is_object())
        return finish(Status::parseError(), {}, std::move(completion));

    auto rows = ClaudeUsageReply::parse(reply, now);
    bool hasFiveHour = std::any_of(rows.begin(), rows.end(), [](const UsageSnapshot& r) {
        return r.windowKind == WindowKind::fiveHour;
    });
    // Set only for an ultra account with a profile whose reply has no session entry and no
    // five-hour row. Only seven-day rows whose reset is still ahead get flagged.
    bool fiveHourAbsent = ultra && profile && !ClaudeUsageReply::hasSessionEntry(reply) && !hasFiveHour;
    for (auto& row : rows) {
        row.accountKey = profileKey;
        if (ultra)
            row.planType = "ultra";
        if (fiveHourAbsent && row.windowKind == WindowKind::sevenDay && row.resetAt && *row.resetAt > now)
            row.claudeFiveHourLimitAbsent = true;
    }

    auto extra = ClaudeExtraUsage::parse(reply);
    // Posted even when no rows follow; when the status is not ok, `finish` posts a later task that
    // resets it again.
    postToMain([this, extra] { m_lastExtraUsage = extra; });

    // Logs the reply's top-level keys only while `m_lastStatusOnQueue` has not been set. Because
    // `finish` sets it on every path, this happens at most once per object.
    if (!m_lastStatusOnQueue && !rows.empty()) {
        std::string keys;
        for (auto it = reply.begin(); it != reply.end(); ++it)
            keys += (keys.empty() ? "" : ",") + it.key();
        AppLogger::shared().info("Claude OAuth usage keys: " + keys);
    }
    // An object reply that yields no rows is also reported as a parse error.
    if (rows.empty())
        return finish(Status::parseError(), {}, std::move(completion));
    Status status = Status::ok(static_cast<int>(rows.size()));
    finish(status, std::move(rows), std::move(completion));
}

// `m_lastStatusOnQueue` is written on the calling queue, while `m_lastStatus` and the completion
// run on the main loop. Failures pass an empty row list.
void ClaudeOAuthUsage::finish(Status status, std::vector<UsageSnapshot> rows, Completion completion) {
    m_lastStatusOnQueue = status;
    postToMain([this, status, rows = std::move(rows), completion = std::move(completion)]() mutable {
        m_lastStatus = status;
        if (status.kind != Status::Kind::ok)
            m_lastExtraUsage.reset();
        if (completion)
            completion(std::move(rows));
    });
}

// A personal tier label wins; otherwise each whitespace-separated word of the subscription type is
// capitalised and the rest lowercased ("MAX plan" gives "Max Plan"). Underscores do not start a
// word, so "claude_max" gives "Claude_max".
std::string ClaudeOAuthUsage::accountLabel(const std::optional<std::string>& personalTierLabel,
                                           const std::optional<std::string>& subscriptionType) {
    if (personalTierLabel)
        return *personalTierLabel;
    if (!subscriptionType)
        return "Claude account";
    std::string label = *subscriptionType;
    bool wordStart = true;
    for (char& c : label) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isspace(byte)) {
            wordStart = true;
            continue;
        }
        c = static_cast<char>(wordStart ? std::toupper(byte) : std::tolower(byte));
        wordStart = false;
    }
    return label;
}

} // namespace lumetra
