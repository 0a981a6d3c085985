#pragma once

#include "app/Dashboard/DashboardSlots.h"
#include "core/Models/AgentActivity.h"
#include "core/Platform/Clock.h"
#include "core/Presenters/HistoryCardsInput.h"

#include <QObject>

#include <functional>
#include <optional>
#include <string>

namespace lumetra {

class AppState;
class StateSignals;

// The dashboard's real cards, made from the application state and the agents' activity. Every card sits
// in a slot that follows the shell's state signals in place (once per turn of the event loop), so the
// dashboard keeps its widgets and its scroll position while readings change. History changes reach the
// cards through the state, whose refresh they start. The signals must outlive it, and it must outlive
// the dashboards it gives cards to.
class DashboardCards final : public QObject {
    Q_OBJECT
public:
    struct Context {
        // The zone the cards' times are given in.
        std::string timeZone;
        // The desktop asks for reduced motion.
        bool reduceMotion = false;
        // The steady time the activity marks' tide is drawn at; empty: the view loop's clock.
        std::function<Seconds()> tideClock;
    };

    DashboardCards(StateSignals& stateSignals, Context context, QObject* parent = nullptr);
    ~DashboardCards() override;

    // Factories for the dashboard; their slots update themselves until they or this are gone.
    DashboardSlots factories();

signals:
    void changed();

private:
    Date now() const;
    QWidget* slot(std::function<QWidget*(QWidget*)> update);
    QWidget* agentsSlot();
    QWidget* providerSlot(DisplayProvider provider);
    QWidget* otherAccountsSlot();
    QWidget* forecastSlot();
    QWidget* scenarioSlot();
    QWidget* recommendationsSlot();
    QWidget* extraUsageSlot();
    QWidget* trendsSlot();
    QWidget* dailyUsageSlot();
    // The trends' and daily usage's history figures, worked out at most once per change.
    const HistoryCardsInput& historyInput();

    StateSignals& m_signals;
    AppState& m_state;
    Context m_context;
    std::optional<HistoryCardsInput> m_historyInput;
};

} // namespace lumetra
