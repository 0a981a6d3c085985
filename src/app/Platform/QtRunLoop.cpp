#include "app/Platform/QtRunLoop.h"

#include <QMetaObject>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace lumetra {

namespace {

// A tolerance lets Qt batch wake-ups: coarse timers may fire up to 5 % late, very coarse ones on a whole
// second, which keeps an idle tray application from waking the processor for timers nobody waits on.
Qt::TimerType timerType(Seconds tolerance) {
    if (tolerance >= Seconds(1))
        return Qt::VeryCoarseTimer;
    return tolerance > Seconds(0) ? Qt::CoarseTimer : Qt::PreciseTimer;
}

} // namespace

QtRunLoop::QtRunLoop() = default;

// The timers are children of the context object and go with it.
QtRunLoop::~QtRunLoop() = default;

Date QtRunLoop::now() const {
    return std::chrono::system_clock::now();
}

void QtRunLoop::post(Task task) {
    QMetaObject::invokeMethod(&m_context, std::move(task), Qt::QueuedConnection);
}

RunLoop::TimerId QtRunLoop::schedule(Seconds delay, Task task, Seconds tolerance) {
    return start(delay, false, std::move(task), tolerance);
}

RunLoop::TimerId QtRunLoop::scheduleRepeating(Seconds interval, Task task, Seconds tolerance) {
    return start(interval, true, std::move(task), tolerance);
}

void QtRunLoop::cancel(TimerId id) {
    auto it = m_timers.find(id);
    if (it == m_timers.end())
        return;
    // The timer may be the one whose task is running now: let the event loop free it.
    it->second->stop();
    it->second->deleteLater();
    m_timers.erase(it);
}

RunLoop::TimerId QtRunLoop::start(Seconds interval, bool repeating, Task task, Seconds tolerance) {
    double ms = std::isfinite(interval.count()) ? interval.count() * 1000.0 : 0.0;
    ms = std::clamp(ms, 0.0, double(std::numeric_limits<int>::max()));
    TimerId id = m_nextId++;
    auto* timer = new QTimer(&m_context);
    timer->setSingleShot(!repeating);
    timer->setInterval(int(std::ceil(ms)));
    timer->setTimerType(timerType(tolerance));
    QObject::connect(timer, &QTimer::timeout, &m_context, [this, id, repeating, task = std::move(task)] {
        if (!repeating) {
            auto it = m_timers.find(id);
            if (it != m_timers.end()) {
                it->second->deleteLater();
                m_timers.erase(it);
            }
        }
        task();
    });
    m_timers.emplace(id, timer);
    timer->start();
    return id;
}

} // namespace lumetra
