#pragma once

#include "app/Dashboard/DashboardSlots.h"
#include "core/Models/AgentActivity.h"
#include "core/Platform/Clock.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <string>

namespace lumetra {

class ActivityMonitor;
class AppState;

// The dashboard's real cards, made from the application state and the agents' activity. Every card sits
// in a slot that follows the state's publishes and the activity's changes in place (a burst of them is
// one update on the next turn of the event loop), so the dashboard keeps its widgets and its scroll
// position while readings change. History changes reach the cards through the state, whose refresh they
// start. The state must outlive it, and it must outlive the dashboards it gives cards to.
class DashboardCards final : public QObject {
    Q_OBJECT
public:
    struct Context {
        // Empty: the host's zone.
        std::string timeZone;
        // The desktop asks for reduced motion.
        bool reduceMotion = false;
        // The steady time the activity marks' tide is drawn at; empty: the view loop's clock.
        std::function<Seconds()> tideClock;
    };

    // `activity` gives the agents' activity now; call `activityChanged` when it changes.
    DashboardCards(AppState& state, std::function<AgentActivity()> activity, Context context,
                   QObject* parent = nullptr);
    // The application's activity monitor, followed through its change handler (the handler set before
    // stays called first). The monitor must outlive this.
    DashboardCards(AppState& state, ActivityMonitor& monitor, Context context, QObject* parent = nullptr);
    ~DashboardCards() override;

    // Factories for the dashboard; their slots update themselves until they or this are gone.
    DashboardSlots factories();

    // Schedules one update of every slot.
    void activityChanged();

signals:
    void changed();

private:
    void scheduleUpdate();
    Date now() const;
    QWidget* slot(std::function<QWidget*(QWidget*)> update);
    QWidget* agentsSlot();
    QWidget* providerSlot(DisplayProvider provider);
    QWidget* otherAccountsSlot();

    AppState& m_state;
    std::function<AgentActivity()> m_activity;
    Context m_context;
    std::uint64_t m_observer;
    bool m_pending = false;
};

} // namespace lumetra
