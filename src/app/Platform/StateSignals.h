#pragma once

#include "core/Models/AgentActivity.h"
#include "core/Utilities/ObserverList.h"

#include <QObject>

namespace lumetra {

class ActivityMonitor;
class AppState;
class PopoverUpdateDriver;

// The shell's one observer of the application state, the agents' activity monitor and the update
// driver. A burst of their changes within one turn of the event loop is one `changed()` on the next
// turn, so every view and controller repaints once per turn however many values moved. Main thread only;
// the state, and each source it follows, must outlive it.
class StateSignals final : public QObject {
    Q_OBJECT
public:
    explicit StateSignals(AppState& state, QObject* parent = nullptr);
    ~StateSignals() override;

    AppState& state() const { return m_state; }
    // Follows the monitor's changes from now on, starting from what it reports now (it may already run).
    void follow(ActivityMonitor& monitor);
    void follow(PopoverUpdateDriver& driver);

    // The agents' activity: the followed monitor's last report; idle before any.
    const AgentActivity& activity() const { return m_activity; }
    // A new activity report, as the monitor gives it.
    void setActivity(const AgentActivity& activity);

signals:
    // Once per turn of the event loop after any followed value changed.
    void changed();
    // At once, with every new activity report: the tray's "finished" check mark must see each step.
    void activityChanged(const AgentActivity& activity);

private:
    void schedule();

    AppState& m_state;
    AgentActivity m_activity;
    bool m_pending = false;
    ObserverToken m_stateToken;
    ObserverToken m_activityToken;
    ObserverToken m_driverToken;
};

} // namespace lumetra
