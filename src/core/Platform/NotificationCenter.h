#pragma once

#include "core/Platform/ResetReminderCenter.h"

#include <functional>

namespace lumetra {

// The desktop's notification service as the application sees it: immediate alerts, requests timed
// for later, and whether alerts can be shown at all.
class NotificationCenter : public ResetReminderCenter {
public:
    // Answers on the main loop whether alerts can be shown.
    virtual void requestAuthorization(std::function<void(bool authorised)> handler) = 0;
};

} // namespace lumetra
