/*
 * Gathers change notices from the application state, an activity monitor and the update driver
 * into one deferred changed() per turn of the event loop, while each new activity report also goes
 * out at once through activityChanged.
 */
#include "app/Platform/StateSignals.h"

#include "core/App/ActivityMonitor.h"
#include "core/App/AppState.h"
#include "core/App/PopoverUpdateDriver.h"

#include <QTimer>

#include <utility>

namespace lumetra {

StateSignals::StateSignals(AppState& state, QObject* parent)
    : QObject(parent), m_state(state), m_stateToken(state.addObserver([this] { schedule(); })) {}

StateSignals::~StateSignals() = default;

void StateSignals::follow(ActivityMonitor& monitor) {
    m_activityToken =
        monitor.addChangeListener([this](const AgentActivity& activity) { setActivity(activity); });
    setActivity(monitor.activity());
}

void StateSignals::follow(PopoverUpdateDriver& driver) {
    m_driverToken = driver.addObserver([this](const UpdateUIState&) { schedule(); });
}

void StateSignals::setActivity(const AgentActivity& activity) {
    if (activity == m_activity)
        return;
    m_activity = activity;
    emit activityChanged(m_activity);
    schedule();
}

void StateSignals::schedule() {
    // The first call in a turn arms a zero-delay timer; later calls find m_pending already true
    // and add nothing, so three changes in one turn give a single changed().
    if (std::exchange(m_pending, true))
        return;
    QTimer::singleShot(0, this, [this] {
        m_pending = false;
        emit changed();
    });
}

} // namespace lumetra
