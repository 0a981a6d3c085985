#pragma once

#include "core/Platform/Lifeline.h"
#include "core/Platform/NotificationCenter.h"
#include "core/Platform/NotificationSink.h"

#include <memory>
#include <optional>
#include <vector>

namespace lumetra {

// A notification centre of our own: immediate requests go straight to the sink, timed ones wait in a
// list of wall-clock deadlines until they fall due. Loop timers stop counting while the machine sleeps,
// so the list is checked against the clock at least every minute rather than trusting one long timer.
// Pending requests live in memory only and end with the process. Main loop only.
class TimedNotificationCenter final : public NotificationCenter {
public:
    TimedNotificationCenter(RunLoop& loop, NotificationSink& sink);
    ~TimedNotificationCenter() override;
    TimedNotificationCenter(const TimedNotificationCenter&) = delete;
    TimedNotificationCenter& operator=(const TimedNotificationCenter&) = delete;

    void pendingNotificationRequests(PendingHandler handler) override;
    void removePendingNotificationRequests(const std::vector<std::string>& identifiers) override;
    void add(NotificationRequest request, AddHandler handler = {}) override;
    void requestAuthorization(std::function<void(bool authorised)> handler) override;

    // The longest the list goes unchecked against the clock.
    static constexpr Seconds maximumCheckInterval{60};

private:
    struct Pending {
        NotificationRequest request;
        Date deadline;
    };

    void deliverDue();
    void rearm();
    void answer(std::function<void()> task);

    RunLoop& m_loop;
    NotificationSink& m_sink;
    std::vector<Pending> m_pending;
    std::optional<RunLoop::TimerId> m_timer;
    // Posted answers and timers do nothing once the centre is gone.
    Lifeline m_lifeline{m_loop};
};

} // namespace lumetra
