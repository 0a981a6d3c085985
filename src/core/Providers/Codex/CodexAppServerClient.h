#pragma once

#include "core/Providers/Codex/CodexProcessManager.h"
#include "core/Providers/Codex/CodexRateLimitModels.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace lumetra {

// Speaks the Codex app-server protocol over the manager's lines: the handshake, rate-limit and account
// reads, pushed rate-limit updates and sign-in notices. Keeps no readings. Every operation holds one
// recursive lock; lines are handled on the manager's reader thread with that lock held, callbacks
// included, so callbacks may call back into the client.
class CodexAppServerClient : public std::enable_shared_from_this<CodexAppServerClient> {
public:
    using RateLimitsHandler = std::function<void(const CodexRateLimitsPayload&)>;
    using LoginHandler = std::function<void()>;
    using ErrorHandler = std::function<void(const std::string& message)>;

    static std::shared_ptr<CodexAppServerClient> create(std::shared_ptr<CodexProcessManager> manager);
    CodexAppServerClient(const CodexAppServerClient&) = delete;
    CodexAppServerClient& operator=(const CodexAppServerClient&) = delete;

    // Forgets the handshake, starts the child and sends "initialize". True when the child was launched.
    bool start();
    void stop();
    // At most one rate-limit read is outstanding; nothing is sent before the handshake or while paused.
    void requestRateLimits();
    void requestAccount();
    // No rate-limit reads and no updates until resumeQuota(), start() or stop().
    void pauseQuota();
    void resumeQuota();

    void setOnRateLimits(RateLimitsHandler handler);
    void setOnLoginCompleted(LoginHandler handler);
    void setOnRateLimitsError(ErrorHandler handler);

    // One line from the child.
    void handle(const std::string& line);

private:
    explicit CodexAppServerClient(std::shared_ptr<CodexProcessManager> manager);
    std::int64_t takeId();
    void sendRequest(std::int64_t id, const char* method, nlohmann::json params);
    void sendNotification(const char* method, nlohmann::json params);
    void decodeRateLimits(const nlohmann::json* value, bool update);
    void reportError(const std::string& message);

    std::shared_ptr<CodexProcessManager> m_manager;
    std::recursive_mutex m_lock;
    std::int64_t m_nextId = 1; // never reset: ids keep growing across restarts of the child
    std::int64_t m_initializeId = 0;
    std::int64_t m_rateLimitsId = 0; // 0: no read pending
    bool m_quotaPaused = false;
    bool m_initialized = false;
    bool m_active = false;

    // The provider replaces these from the main thread while the reader thread calls them.
    std::mutex m_handlersLock;
    RateLimitsHandler m_onRateLimits;
    LoginHandler m_onLoginCompleted;
    ErrorHandler m_onRateLimitsError;
};

} // namespace lumetra
