/*
 * Builds usage ping requests against the site base and sends them in the background: request joins
 * base and path and checks the URL, and defaultReporter returns a closure that sends on the task
 * queue.
 */
#include "core/App/UsagePing.h"

#include "core/Platform/ProviderHosts.h"

namespace lumetra::UsagePing {

std::string siteBase() {
    return ProviderHosts::site();
}

std::optional<HttpRequest> request(const std::string& base, const std::string& path) {
    if (base.empty())
        return std::nullopt;
    HttpRequest made;
    made.method = "POST";
    made.url = base;
    if (made.url.back() != '/')
        made.url += '/';
    made.url += path;
    made.timeout = kTimeout;
    if (!HttpClient::isAllowedURL(made.url))
        return std::nullopt;
    return made;
}

Reporter defaultReporter(TaskQueue& queue, const HttpClient& client) {
    return [&queue, &client](const std::string& path, std::function<void(bool)> completion) {
        auto made = request(siteBase(), path);
        if (!made) {
            completion(false);
            return;
        }
        queue.async([&client, made = std::move(*made), completion = std::move(completion)] {
            completion(client.send(made).succeeded());
        });
    };
}

} // namespace lumetra::UsagePing
