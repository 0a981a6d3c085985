/*
 * Sends blocking HTTP requests through libcurl, which is opened with dlopen on first use and
 * reached only through the function pointers in Curl. A request goes through sendWith: the URL is
 * parsed with libcurl's URL API and checked by isAllowed, then an easy handle is set up whose body
 * and header callbacks fill a Collector, and perform drives it through a multi handle so the
 * deadline is measured on the injected WaitClock. The loaded library is a function-local static
 * used by every call to HttpClient::send and isAllowedURL. A load failure is kept as text and
 * handed back by each request.
 */
#include "core/Platform/HttpClient.h"

#include "core/Platform/Log.h"
#include "core/Platform/Text.h"

#include <algorithm>
#include <arpa/inet.h>
#include <curl/curl.h>
#include <dlfcn.h>
#include <memory>
#include <type_traits>

namespace lumetra {

namespace {

// Meant to be called right after a failed dlopen or dlsym, so dlerror still describes that
// failure; dlerror gives null when nothing is recorded, hence the fallback text.
std::string loadFailure() {
    const char* reason = dlerror();
    return std::string("libcurl could not be loaded: ") + (reason ? reason : "unknown error");
}

// libcurl and the thirty-odd libraries it needs are loaded by the first request rather than at process
// start, where mapping them would cost about as much as everything else for the console modes that
// never make one. The header still gives the types and constants; the functions are called through here.
struct Curl {
    // Each pointer has the exact type of the libcurl function it names, so calls through it are
    // checked against the header; all stay null until load resolves them.
    decltype(&::curl_global_init) globalInit = nullptr;
    decltype(&::curl_easy_init) easyInit = nullptr;
    decltype(&::curl_easy_cleanup) easyCleanup = nullptr;
    decltype(&::curl_easy_setopt) easySetopt = nullptr;
    decltype(&::curl_easy_getinfo) easyGetinfo = nullptr;
    decltype(&::curl_easy_strerror) easyStrerror = nullptr;
    decltype(&::curl_slist_append) slistAppend = nullptr;
    decltype(&::curl_slist_free_all) slistFreeAll = nullptr;
    decltype(&::curl_url) url = nullptr;
    decltype(&::curl_url_set) urlSet = nullptr;
    decltype(&::curl_url_get) urlGet = nullptr;
    decltype(&::curl_url_cleanup) urlCleanup = nullptr;
    decltype(&::curl_free) free = nullptr;
    decltype(&::curl_multi_init) multiInit = nullptr;
    decltype(&::curl_multi_cleanup) multiCleanup = nullptr;
    decltype(&::curl_multi_add_handle) multiAddHandle = nullptr;
    decltype(&::curl_multi_remove_handle) multiRemoveHandle = nullptr;
    decltype(&::curl_multi_perform) multiPerform = nullptr;
    decltype(&::curl_multi_poll) multiPoll = nullptr;
    decltype(&::curl_multi_info_read) multiInfoRead = nullptr;
    // Why the library cannot be used; empty when it can. Every request then fails with this text.
    std::string failure;

    // A library that works stays loaded for the rest of the process.
    static Curl load(const std::string& libraryName) {
        Curl curl;
        // RTLD_NOW binds every symbol the library needs at this point, so an incomplete
        // installation fails here rather than in the middle of a request.
        void* library = dlopen(libraryName.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            curl.failure = loadFailure();
            return curl;
        }
        bool complete = true;
        // Once one lookup fails, the later ones are skipped, so `complete` stays false and dlerror
        // still holds that first failure for loadFailure. dlerror is cleared before each dlsym so
        // that an old message is never reported.
        auto resolve = [&](const char* name, auto& slot) {
            if (!complete)
                return;
            dlerror();
            slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(library, name));
            complete = slot != nullptr;
        };
        resolve("curl_global_init", curl.globalInit);
        resolve("curl_easy_init", curl.easyInit);
        resolve("curl_easy_cleanup", curl.easyCleanup);
        resolve("curl_easy_setopt", curl.easySetopt);
        resolve("curl_easy_getinfo", curl.easyGetinfo);
        resolve("curl_easy_strerror", curl.easyStrerror);
        resolve("curl_slist_append", curl.slistAppend);
        resolve("curl_slist_free_all", curl.slistFreeAll);
        resolve("curl_url", curl.url);
        resolve("curl_url_set", curl.urlSet);
        resolve("curl_url_get", curl.urlGet);
        resolve("curl_url_cleanup", curl.urlCleanup);
        resolve("curl_free", curl.free);
        resolve("curl_multi_init", curl.multiInit);
        resolve("curl_multi_cleanup", curl.multiCleanup);
        resolve("curl_multi_add_handle", curl.multiAddHandle);
        resolve("curl_multi_remove_handle", curl.multiRemoveHandle);
        resolve("curl_multi_perform", curl.multiPerform);
        resolve("curl_multi_poll", curl.multiPoll);
        resolve("curl_multi_info_read", curl.multiInfoRead);
        // A fresh Curl with every pointer null is returned rather than the partly filled one, so
        // nothing can call into the library that is closed here.
        if (!complete) {
            Curl unusable;
            unusable.failure = loadFailure();
            dlclose(library);
            return unusable;
        }
        // Runs once for each library that loads, before any easy or multi handle is made from it.
        curl.globalInit(CURL_GLOBAL_DEFAULT);
        return curl;
    }
};

// The process-wide library, loaded by the first request; a failure is logged once.
const Curl& sharedCurl() {
    // A function-local static is initialised once even when several threads make their first
    // request together, so the library is loaded, and any failure logged, once.
    static const Curl curl = [] {
        Curl loaded = Curl::load("libcurl.so.4");
        if (!loaded.failure.empty())
            Log::error(loaded.failure);
        return loaded;
    }();
    return curl;
}

// Both parts are lowercased by parseURL, since isAllowed and isLoopbackHost compare them with
// lowercase text.
struct UrlParts {
    std::string scheme;
    std::string host;
};

// Gives nullopt when a handle cannot be made or the URL, its scheme or its host cannot be read.
// The strings libcurl returns are freed with its own curl_free, and the URL handle is freed by the
// unique_ptr on every path.
std::optional<UrlParts> parseURL(const Curl& curl, std::string_view url) {
    std::unique_ptr<CURLU, decltype(curl.urlCleanup)> handle(curl.url(), curl.urlCleanup);
    if (!handle)
        return std::nullopt;
    std::string text(url);
    if (curl.urlSet(handle.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    UrlParts parts;
    char* value = nullptr;
    if (curl.urlGet(handle.get(), CURLUPART_SCHEME, &value, 0) != CURLUE_OK)
        return std::nullopt;
    parts.scheme = Text::lowercased(value);
    curl.free(value);
    value = nullptr;
    if (curl.urlGet(handle.get(), CURLUPART_HOST, &value, 0) != CURLUE_OK)
        return std::nullopt;
    parts.host = Text::lowercased(value);
    curl.free(value);
    return parts;
}

bool isAllowed(const std::optional<UrlParts>& parts) {
    if (!parts || parts->host.empty())
        return false;
    if (parts->scheme == "https")
        return true;
    return parts->scheme == "http" && HttpClient::isLoopbackHost(parts->host);
}

// `tooLarge` is the only way to tell the size cap apart from other failures, because libcurl
// reports a callback that stops the transfer as an ordinary write error.
struct Collector {
    HttpResponse* response;
    bool tooLarge = false;
};

// libcurl hands over size * count bytes per call. With 10 bytes left under kMaxBodyBytes, a
// 16-byte chunk is refused whole; a body of exactly kMaxBodyBytes is accepted. Returning fewer
// bytes than given makes libcurl end the transfer with a write error.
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

// Called once per header line, line end included; lines without a colon, such as the blank line
// closing a block, are skipped. Names are lowercased so that HttpResponse::header can match them
// in any case.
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

// The longest wait for the transfer between looks at the clock, so that the deadline is seen soon after
// it passes on whatever clock the client was given.
constexpr int kLongestPollMs = 100;

// Runs the transfer until it ends or `timeout` has passed on `clock`; CURLE_OPERATION_TIMEDOUT then. The
// deadline is ours rather than libcurl's, which would only ever read the real clock.
CURLcode perform(const Curl& curl, CURL* easy, const WaitClock& clock, std::chrono::milliseconds timeout) {
    // The multi handle lives only for this call, and the easy handle is removed from it before
    // returning, so the caller can still read results from the easy handle and then free it.
    std::unique_ptr<CURLM, decltype(curl.multiCleanup)> multi(curl.multiInit(), curl.multiCleanup);
    if (!multi || curl.multiAddHandle(multi.get(), easy) != CURLM_OK)
        return CURLE_FAILED_INIT;
    // The time-out is at least 1 ms, so a zero or negative value still gives the transfer one
    // round of work before it is reported as timed out.
    const auto deadline = clock.now() + std::max(timeout, std::chrono::milliseconds(1));
    CURLcode code = CURLE_FAILED_INIT;
    for (;;) {
        int running = 0;
        // A multi-level error leaves `code` at CURLE_FAILED_INIT, as does a finished transfer for
        // which no DONE message can be read.
        if (curl.multiPerform(multi.get(), &running) != CURLM_OK)
            break;
        if (running == 0) {
            int queued = 0;
            CURLMsg* message = curl.multiInfoRead(multi.get(), &queued);
            if (message && message->msg == CURLMSG_DONE)
                code = message->data.result;
            break;
        }
        auto now = clock.now();
        if (now >= deadline) {
            code = CURLE_OPERATION_TIMEDOUT;
            break;
        }
        // Rounding up keeps a remainder such as 0.3 ms from becoming a zero wait that spins; 250
        // ms left waits 100 ms, 40.2 ms left waits 41 ms.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
        int waitMs = static_cast<int>(std::min<decltype(left)>(left, kLongestPollMs));
        // No extra descriptors are passed, so this sleeps until libcurl's own sockets are ready or
        // waitMs runs out.
        if (curl.multiPoll(multi.get(), nullptr, 0, waitMs, nullptr) != CURLM_OK)
            break;
    }
    curl.multiRemoveHandle(multi.get(), easy);
    return code;
}

HttpResponse sendWith(const Curl& curl, const HttpRequest& request, const WaitClock& clock) {
    // The response starts out as a transport error, so each early return below needs only a
    // message; a refused URL is the one early case with its own error.
    HttpResponse response;
    if (!curl.failure.empty()) {
        response.errorMessage = curl.failure;
        return response;
    }
    auto parts = parseURL(curl, request.url);
    if (!isAllowed(parts)) {
        response.error = HttpError::refused;
        response.errorMessage = "refused: only https, or http to a loopback host, is allowed";
        return response;
    }
    std::unique_ptr<CURL, decltype(curl.easyCleanup)> easy(curl.easyInit(), curl.easyCleanup);
    if (!easy) {
        response.errorMessage = "could not create a request";
        return response;
    }
    // libcurl keeps pointers to the collector and errorBuffer and, as CURLOPT_POSTFIELDS does not
    // copy, to request.body; all must stay alive until perform returns, which holds as long as the
    // transfer runs inside this call.
    CURL* h = easy.get();
    Collector collector{&response};
    char errorBuffer[CURL_ERROR_SIZE] = {0};

    curl.easySetopt(h, CURLOPT_URL, request.url.c_str());
    // Limiting protocols and turning off redirects together mean that a redirect to another scheme
    // or host is never fetched; the 3xx answer comes back as the response.
    curl.easySetopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl.easySetopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl.easySetopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl.easySetopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    // Signals cannot be used for time-outs on worker threads.
    curl.easySetopt(h, CURLOPT_NOSIGNAL, 1L);
    // An empty string offers every encoding this libcurl can decode, and the body then arrives
    // decoded, so kMaxBodyBytes caps the decoded size.
    curl.easySetopt(h, CURLOPT_ACCEPT_ENCODING, "");
    // A user's proxy serves the remote hosts; a loopback server is reached directly.
    if (HttpClient::isLoopbackHost(parts->host))
        curl.easySetopt(h, CURLOPT_NOPROXY, "*");
    curl.easySetopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
    curl.easySetopt(h, CURLOPT_WRITEFUNCTION, writeBody);
    curl.easySetopt(h, CURLOPT_WRITEDATA, &collector);
    curl.easySetopt(h, CURLOPT_HEADERFUNCTION, writeHeader);
    curl.easySetopt(h, CURLOPT_HEADERDATA, &collector);
    curl.easySetopt(h, CURLOPT_USERAGENT, "Lumetra/" LUMETRA_VERSION);

    // The method is matched without regard to case: "post" is sent as POST, and an empty method as
    // GET.
    std::string method = Text::uppercased(request.method.empty() ? std::string("GET") : request.method);
    if (method == "GET") {
        curl.easySetopt(h, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
        curl.easySetopt(h, CURLOPT_NOBODY, 1L);
    } else {
        if (method != "POST")
            curl.easySetopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
        // The size is set before the data so that libcurl does not measure the body with strlen,
        // and a body holding zero bytes is sent whole. For example, PUT with a body sends the
        // custom verb and the body, DELETE without one sends the verb alone, and POST without one
        // sends an empty body.
        if (method == "POST" || !request.body.empty()) {
            curl.easySetopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
            curl.easySetopt(h, CURLOPT_POSTFIELDS, request.body.data());
        }
    }

    // slistAppend returns the head of the grown list, which still contains the old one, so
    // release() keeps the old head from being freed before reset takes over the new one. If an
    // append fails, the list already built is still owned and gets freed.
    std::unique_ptr<curl_slist, decltype(curl.slistFreeAll)> headers(nullptr, curl.slistFreeAll);
    bool hasExpect = false;
    for (const auto& [name, value] : request.headers) {
        std::string line = name + ": " + value;
        // Any case of "Expect" from the caller counts, so the caller's own Expect header is kept
        // instead of the blank one added below.
        if (Text::lowercased(name) == "expect")
            hasExpect = true;
        curl_slist* next = curl.slistAppend(headers.get(), line.c_str());
        if (!next) {
            response.errorMessage = "could not build the request headers";
            return response;
        }
        headers.release();
        headers.reset(next);
    }
    // If this append fails the request is still sent, only with libcurl's default Expect
    // behaviour.
    if (!hasExpect) {
        // No "Expect: 100-continue" round trip for small bodies.
        curl_slist* next = curl.slistAppend(headers.get(), "Expect:");
        if (next) {
            headers.release();
            headers.reset(next);
        }
    }
    curl.easySetopt(h, CURLOPT_HTTPHEADER, headers.get());

    CURLcode code = perform(curl, h, clock, request.timeout);
    if (code == CURLE_OK) {
        // Any status, 404 or 500 included, counts as HttpError::none; HttpResponse::succeeded is
        // what checks for a 2xx code.
        curl.easyGetinfo(h, CURLINFO_RESPONSE_CODE, &response.statusCode);
        response.error = HttpError::none;
        return response;
    }
    // Headers and body may be partly filled when the transfer fails, so they are cleared and a
    // failed response carries neither.
    response.headers.clear();
    response.body.clear();
    // The time-out is checked first; tooLarge only explains a transfer that ended with an error of
    // another kind. libcurl's error buffer is preferred over curl_easy_strerror because it
    // describes this transfer in more detail.
    if (code == CURLE_OPERATION_TIMEDOUT) {
        response.error = HttpError::timeout;
        response.errorMessage = "timed out";
    } else if (collector.tooLarge) {
        response.error = HttpError::transport;
        response.errorMessage = "the answer is too large";
    } else {
        response.error = HttpError::transport;
        response.errorMessage =
            errorBuffer[0] ? std::string(errorBuffer) : std::string(curl.easyStrerror(code));
    }
    return response;
}

} // namespace

// Stored names are lowercase, so lowercasing the wanted name gives a match in any case:
// header("Content-Type") finds "content-type". The search is linear and the first match wins.
std::optional<std::string> HttpResponse::header(std::string_view name) const {
    std::string wanted = Text::lowercased(name);
    for (const auto& [key, value] : headers)
        if (key == wanted)
            return value;
    return std::nullopt;
}

bool HttpClient::isLoopbackHost(std::string_view host) {
    std::string name = Text::lowercased(host);
    // Brackets are stripped so that "[::1]" compares as "::1".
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
    // The URL parser is libcurl's, so this loads the library if needed and answers false while it
    // cannot be used.
    const Curl& curl = sharedCurl();
    return curl.failure.empty() && isAllowed(parseURL(curl, url));
}

const HttpClient& HttpClient::shared() {
    // Built once and uses WaitClock::real(), so time-outs from the shared client run on the real
    // clock.
    static const HttpClient client;
    return client;
}

HttpResponse HttpClient::send(const HttpRequest& request) const {
    return sendWith(sharedCurl(), request, m_waitClock);
}

HttpResponse HttpClientTesting::sendWithCurlLibrary(const std::string& libraryName,
                                                    const HttpRequest& request) {
    // A fresh Curl is loaded on every call, without the caching or logging of sharedCurl; a
    // library that loads stays mapped.
    return sendWith(Curl::load(libraryName), request, WaitClock::real());
}

} // namespace lumetra
