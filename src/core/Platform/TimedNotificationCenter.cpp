/*
 * Delivers immediate requests at once and keeps timed ones in a list with wall-clock deadlines.
 * Every change to the list calls rearm, which replaces the single loop timer with one for the
 * earliest deadline, capped at maximumCheckInterval. When that timer fires, deliverDue hands each
 * due request to the sink and rearm runs again. Answers are posted through the lifeline, so they
 * arrive after the call returns.
 */
#include "core/Platform/TimedNotificationCenter.h"

#include <algorithm>

namespace lumetra {

TimedNotificationCenter::TimedNotificationCenter(RunLoop& loop, NotificationSink& sink)
    : m_loop(loop), m_sink(sink) {}

TimedNotificationCenter::~TimedNotificationCenter() {
    if (m_timer)
        m_loop.cancel(*m_timer);
}

void TimedNotificationCenter::answer(std::function<void()> task) {
    m_lifeline.handle().post(std::move(task));
}

void TimedNotificationCenter::pendingNotificationRequests(PendingHandler handler) {
    std::vector<NotificationRequest> requests;
    requests.reserve(m_pending.size());
    for (const auto& pending : m_pending)
        requests.push_back(pending.request);
    answer([handler = std::move(handler), requests = std::move(requests)]() mutable {
        if (handler)
            handler(std::move(requests));
    });
}

void TimedNotificationCenter::removePendingNotificationRequests(const std::vector<std::string>& identifiers) {
    std::erase_if(m_pending, [&](const Pending& pending) {
        return std::find(identifiers.begin(), identifiers.end(), pending.request.identifier) !=
               identifiers.end();
    });
    rearm();
}

// A request without a time interval is delivered at once and never listed. A timed one first drops
// any pending request with the same identifier, so the replacement moves to the end of the order.
// The handler always hears true.
void TimedNotificationCenter::add(NotificationRequest request, AddHandler handler) {
    if (!request.timeInterval) {
        m_sink.deliver(request.title, request.body);
    } else {
        std::erase_if(m_pending, [&](const Pending& pending) {
            return pending.request.identifier == request.identifier;
        });
        const Date deadline = addSeconds(m_loop.now(), request.timeInterval->count());
        m_pending.push_back({std::move(request), deadline});
        rearm();
    }
    if (handler)
        answer([handler = std::move(handler)] { handler(true); });
}

void TimedNotificationCenter::requestAuthorization(std::function<void(bool)> handler) {
    m_sink.requestAuthorization(std::move(handler));
}

void TimedNotificationCenter::deliverDue() {
    const Date now = m_loop.now();
    std::vector<NotificationRequest> due;
    // Due requests are removed from the list before any is delivered, so the list is already
    // consistent while the sink runs.
    std::erase_if(m_pending, [&](Pending& pending) {
        if (pending.deadline > now)
            return false;
        due.push_back(std::move(pending.request));
        return true;
    });
    for (const auto& request : due)
        m_sink.deliver(request.title, request.body);
}

void TimedNotificationCenter::rearm() {
    if (m_timer) {
        m_loop.cancel(*m_timer);
        m_timer.reset();
    }
    if (m_pending.empty())
        return;
    const auto earliest =
        std::min_element(m_pending.begin(), m_pending.end(), [](const auto& a, const auto& b) {
            return a.deadline < b.deadline;
        })->deadline;
    // For example, an earliest deadline 300 s away waits 60 s, finds nothing due, and rearms for
    // 240 s. A deadline already past waits 0 s.
    const double wait = std::clamp(secondsBetween(m_loop.now(), earliest), 0.0, maximumCheckInterval.count());
    m_timer = m_loop.schedule(Seconds(wait), m_lifeline.handle().guard([this] {
        // Cleared first so that the rearm below does not cancel the timer that is firing.
        m_timer.reset();
        deliverDue();
        rearm();
    }));
}

} // namespace lumetra
