/*
 * Exercises the shared HTTP client against a loopback server that each test fills with handlers
 * before starting it. The checks cover three things. First, method, headers and body go out, and
 * status, body and headers come back. Second, failures fall into distinct kinds: none for any HTTP
 * answer, refused for a URL the allow-list rejects, timeout, and transport. Third, no request gets
 * through when libcurl cannot be loaded. The last test checks that environment variables override
 * the provider base URLs and that url joins a base and a path.
 */
#include "core/Platform/HttpClient.h"
#include "core/Platform/ProviderHosts.h"
#include "support/LoopbackServer.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace lumetra;
using lumetra::testing::LoopbackServer;
using lumetra::testing::TempHome;

TEST(HttpClient, SendsMethodHeadersAndBodyAndReadsTheAnswer) {
    LoopbackServer loopback;
    std::string seenMethod, seenAuth, seenBody, seenCustom;
    // One handler serves all three methods and records what arrived in the shared strings. Each
    // round of the loop below overwrites them, so the checks after each send see only that round's
    // request.
    auto record = [&](const httplib::Request& req, httplib::Response& res) {
        seenMethod = req.method;
        seenAuth = req.get_header_value("Authorization");
        seenCustom = req.get_header_value("X-Custom");
        seenBody = req.body;
        res.status = 201;
        res.set_header("X-Answer", "forty-two");
        res.set_content("{\"ok\":true}", "application/json");
    };
    loopback.server().Get("/api/thing", record);
    loopback.server().Post("/api/thing", record);
    loopback.server().Put("/api/thing", record);
    ASSERT_TRUE(loopback.start());

    struct Case {
        std::string method;
        std::string body;
    };
    // GET sends an empty body and the handler must see it empty. POST and PUT each carry a body
    // that must arrive byte for byte.
    for (const Case& c : {Case{"GET", ""}, Case{"POST", "{\"a\":1}"}, Case{"PUT", "payload"}}) {
        HttpRequest request;
        request.method = c.method;
        request.url = loopback.baseURL() + "/api/thing";
        request.headers = {{"Authorization", "Bearer abc"}, {"X-Custom", "yes"}};
        request.body = c.body;
        request.timeout = std::chrono::seconds(5);
        HttpResponse response = HttpClient::shared().send(request);
        SCOPED_TRACE(c.method);
        EXPECT_EQ(response.error, HttpError::none) << response.errorMessage;
        EXPECT_EQ(response.statusCode, 201);
        EXPECT_TRUE(response.succeeded());
        EXPECT_EQ(response.body, "{\"ok\":true}");
        // Header lookup ignores case: the server set X-Answer, and both the lower-case and the
        // upper-case name find it.
        EXPECT_EQ(response.header("x-answer"), "forty-two");
        EXPECT_EQ(response.header("X-ANSWER"), "forty-two");
        EXPECT_EQ(response.header("content-type"), "application/json");
        EXPECT_EQ(seenMethod, c.method);
        EXPECT_EQ(seenAuth, "Bearer abc");
        EXPECT_EQ(seenCustom, "yes");
        EXPECT_EQ(seenBody, c.body);
    }
}

TEST(HttpClient, ReportsStatusCodesRedirectsTimeoutsAndDeadPorts) {
    LoopbackServer loopback;
    loopback.server().Get("/missing", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content("nope", "text/plain");
    });
    loopback.server().Get(
        "/moved", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/elsewhere"); });
    // Set only if the redirect target is reached. It must stay false, because the client reports
    // the 302 as it is and does not follow it.
    bool followed = false;
    loopback.server().Get("/elsewhere", [&](const httplib::Request&, httplib::Response& res) {
        followed = true;
        res.set_content("here", "text/plain");
    });
    // Sleeps 1500 ms, well past the 200 ms timeout the request below uses, so no body can arrive
    // in time.
    loopback.server().Get("/slow", [](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        res.set_content("late", "text/plain");
    });
    ASSERT_TRUE(loopback.start());

    HttpRequest request;
    request.timeout = std::chrono::seconds(5);

    request.url = loopback.baseURL() + "/missing";
    HttpResponse missing = HttpClient::shared().send(request);
    // A 404 is an HTTP answer, not a client failure: error stays none, the body is kept, and only
    // succeeded() turns false.
    EXPECT_EQ(missing.error, HttpError::none);
    EXPECT_EQ(missing.statusCode, 404);
    EXPECT_FALSE(missing.succeeded());
    EXPECT_EQ(missing.body, "nope");

    // A proxy for the remote hosts is never used for a loopback server.
    {
        TempHome home;
        // Both spellings of the variable point at a local port. Had either proxy been used, the
        // request would not have reached the handler that answers 404.
        home.setEnv("http_proxy", "http://127.0.0.1:9");
        home.setEnv("HTTP_PROXY", "http://127.0.0.1:9");
        EXPECT_EQ(HttpClient::shared().send(request).statusCode, 404);
    }

    request.url = loopback.baseURL() + "/moved";
    HttpResponse moved = HttpClient::shared().send(request);
    EXPECT_EQ(moved.error, HttpError::none);
    EXPECT_EQ(moved.statusCode, 302);
    EXPECT_EQ(moved.header("location"), "/elsewhere");
    EXPECT_FALSE(followed);

    request.url = loopback.baseURL() + "/slow";
    // The timeout is lowered for this request only; the dead-port request below sets its own 2 s.
    request.timeout = std::chrono::milliseconds(200);
    HttpResponse slow = HttpClient::shared().send(request);
    EXPECT_EQ(slow.error, HttpError::timeout);
    EXPECT_TRUE(slow.body.empty());

    // The port is read before stop, so the next URL names a port that no longer listens.
    // Connecting then fails as transport, with a message, rather than as timeout.
    int port = loopback.port();
    loopback.stop();
    request.url = "http://127.0.0.1:" + std::to_string(port) + "/missing";
    request.timeout = std::chrono::seconds(2);
    HttpResponse dead = HttpClient::shared().send(request);
    EXPECT_EQ(dead.error, HttpError::transport);
    EXPECT_FALSE(dead.errorMessage.empty());
}

TEST(HttpClient, PlainHttpOnlyToLoopbackHosts) {
    struct Case {
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        {"https://api.example.com/path", true},
        {"HTTPS://api.example.com", true},
        {"http://127.0.0.1:8080/x", true},
        {"http://127.45.6.7/x", true},
        {"http://localhost:1234", true},
        {"http://LOCALHOST/", true},
        {"http://[::1]:9000/x", true},
        {"http://api.example.com/x", false},
        {"http://128.0.0.1/x", false},
        {"http://10.0.0.1/x", false},
        {"http://localhost.example.com/x", false},
        {"http://[::2]/x", false},
        {"ftp://127.0.0.1/x", false},
        {"file:///etc/passwd", false},
        {"not a url", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HttpClient::isAllowedURL(c.url), c.allowed) << c.url;

    HttpRequest request;
    request.url = "http://api.example.com/x";
    // A refused request gets no HTTP answer, so statusCode stays 0.
    HttpResponse refused = HttpClient::shared().send(request);
    EXPECT_EQ(refused.error, HttpError::refused);
    EXPECT_EQ(refused.statusCode, 0);
}

// libcurl is opened by the first request; without a usable one every request fails as a transport error
// that says why, before anything else is looked at.
TEST(HttpClient, FailsEveryRequestClearlyWithoutAUsableLibcurl) {
    struct Case {
        const char* library;
        const char* reason; // in the message after "libcurl could not be loaded: "
    };
    // The first name matches no library, so loading fails. The second loads but lacks
    // curl_global_init, so symbol lookup fails. Each reason must appear in the message.
    const Case cases[] = {
        {"libcurl-absent.so.4", "libcurl-absent.so.4: cannot open shared object file"},
        {"libm.so.6", "undefined symbol: curl_global_init"},
    };
    for (const Case& c : cases) {
        // One URL would pass the allow-list, one would be refused and one cannot be parsed. All
        // three get the same loading error, so that error comes before any URL check.
        for (const char* url : {"https://api.example.com/x", "http://api.example.com/x", "not a url"}) {
            HttpRequest request;
            request.url = url;
            HttpResponse response = HttpClientTesting::sendWithCurlLibrary(c.library, request);
            SCOPED_TRACE(std::string(c.library) + " " + url);
            EXPECT_EQ(response.error, HttpError::transport);
            EXPECT_EQ(response.statusCode, 0);
            EXPECT_TRUE(response.errorMessage.starts_with("libcurl could not be loaded: "))
                << response.errorMessage;
            EXPECT_NE(response.errorMessage.find(c.reason), std::string::npos) << response.errorMessage;
        }
    }

    // The same path with the real library refuses what it always refused.
    HttpRequest request;
    request.url = "http://api.example.com/x";
    EXPECT_EQ(HttpClientTesting::sendWithCurlLibrary("libcurl.so.4", request).error, HttpError::refused);
}

TEST(ProviderHosts, EnvironmentOverridesTheRealDefaults) {
    TempHome home;
    struct Case {
        const char* variable;
        std::string (*base)();
        const char* real;
    };
    // Each variable is tried unset, empty and set. Empty falls back to the default just as unset
    // does, and a set value loses its trailing slash.
    const Case cases[] = {
        {"LUMETRA_CLAUDE_API_BASE", ProviderHosts::claudeAPI, "https://api.anthropic.com"},
        {"LUMETRA_CHATGPT_API_BASE", ProviderHosts::chatGPTAPI, "https://chatgpt.com"},
        {"LUMETRA_GITHUB_API_BASE", ProviderHosts::githubAPI, "https://api.github.com"},
        {"LUMETRA_GROK_API_BASE", ProviderHosts::grokAPI, "https://cli-chat-proxy.grok.com"},
        // This build names no site of its own: no usage ping goes anywhere unless one is set.
        {"LUMETRA_SITE_BASE", ProviderHosts::site, ""},
    };
    for (const Case& c : cases) {
        home.setEnv(c.variable, std::nullopt);
        EXPECT_EQ(c.base(), c.real) << c.variable;
        home.setEnv(c.variable, "");
        EXPECT_EQ(c.base(), c.real) << c.variable;
        home.setEnv(c.variable, "http://127.0.0.1:8080/");
        EXPECT_EQ(c.base(), "http://127.0.0.1:8080") << c.variable;
        // Unset again, so the override is not left behind for later calls.
        home.setEnv(c.variable, std::nullopt);
    }
    // url joins base and path with exactly one slash, whether or not the base ends with one and
    // the path starts with one.
    EXPECT_EQ(ProviderHosts::url("http://h:1", "/api/x"), "http://h:1/api/x");
    EXPECT_EQ(ProviderHosts::url("http://h:1/", "/api/x"), "http://h:1/api/x");
    EXPECT_EQ(ProviderHosts::url("http://h:1/", "ping"), "http://h:1/ping");
}
