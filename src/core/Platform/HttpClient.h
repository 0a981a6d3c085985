#pragma once

#include "core/Platform/WaitClock.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumetra {

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    // Sent in this order; never logged.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::chrono::milliseconds timeout{std::chrono::seconds(30)};
};

enum class HttpError {
    none,      // a response arrived (any status code)
    timeout,   // the per-request time-out ran out
    transport, // DNS, connection, TLS or protocol failure, or an oversized answer
    refused,   // the URL was not sent: unparsable, or plain http to a host that is not loopback
};

struct HttpResponse {
    HttpError error = HttpError::transport;
    long statusCode = 0;
    // Response header names in lower case, values trimmed, from the final response only.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // A short description of a failure, never containing request headers or bodies.
    std::string errorMessage;

    bool succeeded() const { return error == HttpError::none && statusCode >= 200 && statusCode < 300; }
    // The first header with this name (any case).
    std::optional<std::string> header(std::string_view name) const;
};

// Blocking HTTPS requests, meant for worker threads. Redirects are never followed and TLS peers are
// always verified; plain http is only allowed to loopback hosts so tests can use local servers.
// Subclass and override `send` for a fake. The per-request time-out runs on `waitClock`.
class HttpClient {
public:
    explicit HttpClient(const WaitClock& waitClock = WaitClock::real()) : m_waitClock(waitClock) {}
    virtual ~HttpClient() = default;
    virtual HttpResponse send(const HttpRequest& request) const;

    // A process-wide client for callers that do not inject one.
    static const HttpClient& shared();

    // Answers larger than this are dropped as a transport failure.
    static constexpr std::size_t kMaxBodyBytes = 32 * 1024 * 1024;

    // Whether the URL may be requested: https anywhere, http only for 127.0.0.0/8, localhost and ::1.
    static bool isAllowedURL(std::string_view url);
    static bool isLoopbackHost(std::string_view host);

private:
    const WaitClock& m_waitClock;
};

namespace HttpClientTesting {
// For tests: sends through libcurl loaded from `libraryName` rather than the process-wide library, to
// show how a missing or unusable library fails.
HttpResponse sendWithCurlLibrary(const std::string& libraryName, const HttpRequest& request);
} // namespace HttpClientTesting

} // namespace lumetra
