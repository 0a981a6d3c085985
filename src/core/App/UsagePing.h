#pragma once

#include "core/Platform/HttpClient.h"
#include "core/Platform/TaskQueue.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace lumetra::UsagePing {

inline constexpr std::chrono::seconds kTimeout{8};

// The maker's site base the pings go to: $LUMETRA_SITE_BASE, else the build's setting (empty unless the
// build names one). Empty: no site, so no ping is ever sent.
std::string siteBase();
// The request of one ping: a POST of nothing to the base followed by the path, or none without a base
// or when the two do not make a URL that may be requested.
std::optional<HttpRequest> request(const std::string& base, const std::string& path);

// The state's default reporter: sends each ping on `queue` through `client` (no cookies, nothing in the
// body) and completes on that queue with whether a 2xx answer came back. Without a base it completes
// with false at once and sends nothing, so the ping stays owed. `queue` and `client` must outlive it.
using Reporter = std::function<void(const std::string& path, std::function<void(bool)> completion)>;
Reporter defaultReporter(TaskQueue& queue, const HttpClient& client = HttpClient::shared());

} // namespace lumetra::UsagePing
