/*
 * Drives the Codex app-server protocol over the lines the process manager delivers. start() clears
 * the handshake and pending-read state, launches the child and sends "initialize". The matching
 * reply sets m_initialized, sends the "initialized" notification and issues the first rate-limit
 * and account reads. handle() routes replies by their id and server notices by their method, then
 * passes decoded payloads to handlers that are copied under m_handlersLock. Protocol state changes
 * only under the recursive m_lock, which lets handle() and resumeQuota() call requestRateLimits()
 * while they already hold it.
 */
#include "core/Providers/Codex/CodexAppServerClient.h"

#include "core/Utilities/JSONFileText.h"

namespace lumetra {

using json = nlohmann::json;

// The manager stores the line callback and the client owns the manager, so the callback holds only
// a weak pointer: a strong one would make a cycle. A line that arrives after the client is gone is
// dropped.
std::shared_ptr<CodexAppServerClient>
CodexAppServerClient::create(std::shared_ptr<CodexProcessManager> manager) {
    std::shared_ptr<CodexAppServerClient> client(new CodexAppServerClient(std::move(manager)));
    std::weak_ptr<CodexAppServerClient> weakClient = client;
    client->m_manager->setOnLine([weakClient](const std::string& line) {
        if (auto strong = weakClient.lock())
            strong->handle(line);
    });
    return client;
}

CodexAppServerClient::CodexAppServerClient(std::shared_ptr<CodexProcessManager> manager)
    : m_manager(std::move(manager)) {}

void CodexAppServerClient::setOnRateLimits(RateLimitsHandler handler) {
    std::lock_guard lock(m_handlersLock);
    m_onRateLimits = std::move(handler);
}

void CodexAppServerClient::setOnLoginCompleted(LoginHandler handler) {
    std::lock_guard lock(m_handlersLock);
    m_onLoginCompleted = std::move(handler);
}

void CodexAppServerClient::setOnRateLimitsError(ErrorHandler handler) {
    std::lock_guard lock(m_handlersLock);
    m_onRateLimitsError = std::move(handler);
}

// Not atomic on its own; every caller shown holds m_lock. Ids start at 1, so 0 is free to mean "no
// read pending". For example, the first start() uses 1 for initialize, and its reply leads to 2
// for the rate-limit read and 3 for the account read.
std::int64_t CodexAppServerClient::takeId() {
    return m_nextId++;
}

bool CodexAppServerClient::start() {
    std::lock_guard lock(m_lock);
    m_quotaPaused = false;
    m_initialized = false;
    m_active = false;
    // A read that was lost with the previous child would leave this nonzero, and
    // requestRateLimits() would then refuse to send any read again.
    m_rateLimitsId = 0;
    bool ok = m_manager->start();
    if (ok) {
        m_active = true;
        m_initializeId = takeId();
        sendRequest(m_initializeId, "initialize",
                    {{"clientInfo", {{"name", "Lumetra"}, {"version", "0.1.0"}}}});
    }
    return ok;
}

void CodexAppServerClient::stop() {
    std::lock_guard lock(m_lock);
    m_quotaPaused = false;
    m_initialized = false;
    m_active = false;
    m_rateLimitsId = 0;
    m_manager->stop();
}

void CodexAppServerClient::requestRateLimits() {
    std::lock_guard lock(m_lock);
    if (!m_active || !m_initialized || m_quotaPaused || m_rateLimitsId != 0)
        return;
    m_rateLimitsId = takeId();
    sendRequest(m_rateLimitsId, "account/rateLimits/read", json::object());
}

void CodexAppServerClient::requestAccount() {
    std::lock_guard lock(m_lock);
    if (!m_active || !m_initialized)
        return;
    sendRequest(takeId(), "account/read", json::object());
}

void CodexAppServerClient::pauseQuota() {
    std::lock_guard lock(m_lock);
    m_quotaPaused = true;
    // Clearing the pending id makes handle() ignore the reply to a read already sent, and lets
    // resumeQuota() send a new one.
    m_rateLimitsId = 0;
}

void CodexAppServerClient::resumeQuota() {
    std::lock_guard lock(m_lock);
    m_quotaPaused = false;
    // This runs with m_lock still held; the lock is recursive, so it does not deadlock.
    requestRateLimits();
}

void CodexAppServerClient::sendRequest(std::int64_t id, const char* method, json params) {
    json message = {{"id", id}, {"method", method}, {"params", std::move(params)}};
    // With the replace error handler, invalid UTF-8 in a string becomes replacement characters
    // instead of making dump throw.
    m_manager->send(message.dump(-1, ' ', false, json::error_handler_t::replace));
}

void CodexAppServerClient::sendNotification(const char* method, json params) {
    json message = {{"method", method}, {"params", std::move(params)}};
    m_manager->send(message.dump(-1, ' ', false, json::error_handler_t::replace));
}

// The handler is copied under the lock and called after it is released. A handler may then replace
// handlers without deadlocking on the non-recursive m_handlersLock.
void CodexAppServerClient::reportError(const std::string& message) {
    ErrorHandler handler;
    {
        std::lock_guard lock(m_handlersLock);
        handler = m_onRateLimitsError;
    }
    if (handler)
        handler(message);
}

namespace {

const json* objectMember(const json& object, const char* name) {
    auto it = object.find(name);
    return it != object.end() && it->is_object() ? &*it : nullptr;
}

std::string errorMessage(const json& error, const char* fallback) {
    auto it = error.find("message");
    return it != error.end() && it->is_string() ? it->get<std::string>() : std::string(fallback);
}

} // namespace

void CodexAppServerClient::handle(const std::string& line) {
    std::lock_guard lock(m_lock);
    // A reader of a stopped child may still hold a line after a restart; it is not this child's.
    if (!m_active || !m_manager->isCurrentReader())
        return;
    json message = JSONFileText::parse(line);
    if (message.is_discarded() || !message.is_object())
        return;

    auto idMember = message.find("id");
    auto methodMember = message.find("method");
    bool hasMethod = methodMember != message.end() && methodMember->is_string();
    // A message with both an id and a method is a request from the server, never a reply to ours.
    if (idMember != message.end() && idMember->is_number_integer() && !hasMethod) {
        std::int64_t id = idMember->get<std::int64_t>();
        // The initialize reply is accepted only once. A reply with neither an error object nor a
        // result object leaves the handshake pending.
        if (id == m_initializeId && !m_initialized) {
            if (const json* error = objectMember(message, "error")) {
                reportError(errorMessage(*error, "app-server initialization failed"));
            } else if (objectMember(message, "result")) {
                m_initialized = true;
                sendNotification("initialized", json::object());
                requestRateLimits();
                requestAccount();
            }
        } else if (m_rateLimitsId != 0 && id == m_rateLimitsId) {
            // The pending id is cleared before decoding, so a rate-limit handler may request the
            // next read at once.
            m_rateLimitsId = 0;
            if (const json* error = objectMember(message, "error")) {
                reportError(errorMessage(*error, "unknown app-server error"));
            } else {
                auto result = message.find("result");
                decodeRateLimits(result == message.end() ? nullptr : &*result, false);
            }
        }
        return;
    }
    // What remains are server notices. Server requests (which carry an id), anything before the
    // handshake and anything without a string method are ignored.
    if (idMember != message.end() || !m_initialized || !hasMethod)
        return;
    const auto& method = methodMember->get_ref<const std::string&>();
    if (method == "account/rateLimits/updated") {
        if (m_quotaPaused)
            return;
        auto params = message.find("params");
        decodeRateLimits(params == message.end() ? nullptr : &*params, true);
    } else if (method == "account/login/completed") {
        LoginHandler handler;
        {
            std::lock_guard handlersLock(m_handlersLock);
            handler = m_onLoginCompleted;
        }
        if (handler)
            handler();
    }
}

// A pushed update with no buckets is not passed on. isFullAccountRead is true only for replies to
// account/rateLimits/read.
void CodexAppServerClient::decodeRateLimits(const json* value, bool update) {
    if (!value)
        return;
    auto payload = CodexRateLimitsPayload::decode(*value);
    if (!payload)
        return;
    if (update && payload->allBuckets().empty())
        return;
    payload->isFullAccountRead = !update;
    RateLimitsHandler handler;
    {
        std::lock_guard lock(m_handlersLock);
        handler = m_onRateLimits;
    }
    if (handler)
        handler(*payload);
}

} // namespace lumetra
