#pragma once

#include <functional>
#include <string>

namespace lumetra {

// Where a notification is finally shown: the desktop's notification server, or a recorder in tests.
// Delivery never blocks and reports nothing back; a failure is the sink's own to log.
class NotificationSink {
public:
    virtual ~NotificationSink() = default;
    virtual void deliver(const std::string& title, const std::string& body) = 0;
    // Answers on the main loop whether a notification server is there or can be started.
    virtual void requestAuthorization(std::function<void(bool authorised)> handler) = 0;
};

} // namespace lumetra
