#include "Platform/HttpClient.h"

#include "Utilities/Text.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <memory>
#include <mutex>

namespace lumetra {

namespace {

struct UrlParts {
    std::string scheme;
    std::string host;
};

std::optional<UrlParts> parseURL(std::string_view url) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), curl_url_cleanup);
    if (!handle)
        return std::nullopt;
    std::string text(url);
    if (curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    UrlParts parts;
    char* value = nullptr;
    if (curl_url_get(handle.get(), CURLUPART_SCHEME, &value, 0) != CURLUE_OK)
        return std::nullopt;
    parts.scheme = Text::lowercased(value);
    curl_free(value);
    value = nullptr;
    if (curl_url_get(handle.get(), CURLUPART_HOST, &value, 0) != CURLUE_OK)
        return std::nullopt;
    parts.host = Text::lowercased(value);
    curl_free(value);
    return parts;
}

void initialiseOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Collector {
    HttpResponse* response;
    bool tooLarge = false;
};

size_t writeBody(char* data, size_t size, size_t count, void* user) {
    auto* collector = static_cast<Collector*>(user);
    size_t bytes = size * count;
    if (collector->response->body.size() + bytes > HttpClient::kMaxBodyBytes) {
        collector->tooLarge = true;
        return 0; // aborts the transfer
    }
    collector->response->body.append(data, bytes);
    return bytes;
}

size_t writeHeader(char* data, size_t size, size_t count, void* user) {
    auto* collector = static_cast<Collector*>(user);
    size_t bytes = size * count;
    std::string_view line(data, bytes);
    // A new status line starts a new header block (after 100 Continue, for instance).
    if (line.starts_with("HTTP/")) {
        collector->response->headers.clear();
        return bytes;
    }
    auto colon = line.find(':');
    if (colon == std::string_view::npos)
        return bytes;
    std::string name = Text::lowercased(Text::trimmed(line.substr(0, colon)));
    std::string value(Text::trimmed(line.substr(colon + 1)));
    if (!name.empty())
        collector->response->headers.emplace_back(std::move(name), std::move(value));
    return bytes;
}

} // namespace

std::optional<std::string> HttpResponse::header(std::string_view name) const {
    std::string wanted = Text::lowercased(name);
    for (const auto& [key, value] : headers)
        if (key == wanted)
            return value;
    return std::nullopt;
}

bool HttpClient::isLoopbackHost(std::string_view host) {
    std::string name = Text::lowercased(host);
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']')
        name = name.substr(1, name.size() - 2);
    if (name == "localhost" || name == "::1")
        return true;
    in_addr v4{};
    if (inet_pton(AF_INET, name.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, name.c_str(), &v6) == 1)
        return IN6_IS_ADDR_LOOPBACK(&v6);
    return false;
}

bool HttpClient::isAllowedURL(std::string_view url) {
    auto parts = parseURL(url);
    if (!parts || parts->host.empty())
        return false;
    if (parts->scheme == "https")
        return true;
    return parts->scheme == "http" && isLoopbackHost(parts->host);
}

const HttpClient& HttpClient::shared() {
    static const HttpClient client;
    return client;
}

HttpResponse HttpClient::send(const HttpRequest& request) const {
    HttpResponse response;
    auto parts = parseURL(request.url);
    if (!parts || !isAllowedURL(request.url)) {
        response.error = HttpError::refused;
        response.errorMessage = "refused: only https, or http to a loopback host, is allowed";
        return response;
    }
    initialiseOnce();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) {
        response.errorMessage = "could not create a request";
        return response;
    }
    CURL* h = curl.get();
    Collector collector{&response};
    char errorBuffer[CURL_ERROR_SIZE] = {0};

    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    // Signals cannot be used for time-outs on worker threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    long timeoutMs = std::max<long>(1, static_cast<long>(request.timeout.count()));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeoutMs);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    // A user's proxy serves the remote hosts; a loopback server is reached directly.
    if (isLoopbackHost(parts->host))
        curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &collector);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, writeHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &collector);
    curl_easy_setopt(h, CURLOPT_USERAGENT, "Lumetra/" LUMETRA_VERSION);

    std::string method = Text::uppercased(request.method.empty() ? std::string("GET") : request.method);
    if (method == "GET") {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else {
        if (method != "POST")
            curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
        if (method == "POST" || !request.body.empty()) {
            curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
            curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
        }
    }

    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr, curl_slist_free_all);
    bool hasExpect = false;
    for (const auto& [name, value] : request.headers) {
        std::string line = name + ": " + value;
        if (Text::lowercased(name) == "expect")
            hasExpect = true;
        curl_slist* next = curl_slist_append(headers.get(), line.c_str());
        if (!next) {
            response.errorMessage = "could not build the request headers";
            return response;
        }
        headers.release();
        headers.reset(next);
    }
    if (!hasExpect) {
        // No "Expect: 100-continue" round trip for small bodies.
        curl_slist* next = curl_slist_append(headers.get(), "Expect:");
        if (next) {
            headers.release();
            headers.reset(next);
        }
    }
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());

    CURLcode code = curl_easy_perform(h);
    if (code == CURLE_OK) {
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.statusCode);
        response.error = HttpError::none;
        return response;
    }
    response.headers.clear();
    response.body.clear();
    if (code == CURLE_OPERATION_TIMEDOUT) {
        response.error = HttpError::timeout;
        response.errorMessage = "timed out";
    } else if (collector.tooLarge) {
        response.error = HttpError::transport;
        response.errorMessage = "the answer is too large";
    } else {
        response.error = HttpError::transport;
        response.errorMessage =
            errorBuffer[0] ? std::string(errorBuffer) : std::string(curl_easy_strerror(code));
    }
    return response;
}

} // namespace lumetra
