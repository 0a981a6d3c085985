#pragma once

#include "core/Platform/NotificationRequest.h"

#include <functional>
#include <string>
#include <vector>

namespace lumetra {

// The part of the notification centre that the reset reminders need. Answers arrive later on the main
// loop, never inside the call.
class ResetReminderCenter {
public:
    using PendingHandler = std::function<void(std::vector<NotificationRequest>)>;
    using AddHandler = std::function<void(bool added)>;

    virtual ~ResetReminderCenter() = default;

    // The requests still waiting for their time, in the order they were added.
    virtual void pendingNotificationRequests(PendingHandler handler) = 0;
    virtual void removePendingNotificationRequests(const std::vector<std::string>& identifiers) = 0;
    // A request with the identifier of a pending one replaces it.
    virtual void add(NotificationRequest request, AddHandler handler = {}) = 0;
};

} // namespace lumetra
