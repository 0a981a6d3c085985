#pragma once

#include "core/Platform/RunLoop.h"

#include <QObject>

#include <unordered_map>

class QTimer;

namespace lumetra {

// The application's main loop: posts and timers run on the thread that owns this object, through the Qt
// event loop. `now` is the wall clock.
class QtRunLoop final : public RunLoop {
public:
    QtRunLoop();
    ~QtRunLoop() override;

    Date now() const override;
    void post(Task task) override;
    TimerId schedule(Seconds delay, Task task, Seconds tolerance = Seconds(0)) override;
    TimerId scheduleRepeating(Seconds interval, Task task, Seconds tolerance = Seconds(0)) override;
    void cancel(TimerId id) override;

private:
    TimerId start(Seconds interval, bool repeating, Task task, Seconds tolerance);

    QObject m_context;
    TimerId m_nextId = 1;
    std::unordered_map<TimerId, QTimer*> m_timers;
};

} // namespace lumetra
