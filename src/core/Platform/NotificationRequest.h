#pragma once

#include "core/Platform/Clock.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace lumetra {

// One notification handed to the notification centre: shown at once, or after `timeInterval` when
// one is given. The identifier and the user info never leave the process.
struct NotificationRequest {
    std::string identifier;
    std::string title;
    std::string body;
    nlohmann::json userInfo = nlohmann::json::object();
    std::optional<Seconds> timeInterval; // none: deliver at once

    bool operator==(const NotificationRequest&) const = default;
};

} // namespace lumetra
