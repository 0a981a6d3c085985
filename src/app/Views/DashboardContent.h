#pragma once

#include "Presenters/DashboardPresenter.h"
#include "Views/DashboardSlots.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QVBoxLayout;

namespace lumetra {

class EmptyStateView;

// The body of the popover's main screen: the agents card, the provider cards, the sections, or the empty
// state or a caption, stacked as the dashboard plan says. A new plan rebuilds the stack; the same plan
// leaves it as it is.
class DashboardContent final : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> enableDemo;
        std::function<std::string()> installClaudeBridge;
    };

    DashboardContent(DashboardSlots factories, Actions actions, QWidget* parent = nullptr);

    // `codexFound` matters only to the empty state.
    void setPlan(const DashboardPlan& plan, bool codexFound);
    // Builds the stack again even for an unchanged plan, so that new card contents show.
    void rebuild();

    const std::optional<DashboardPlan>& plan() const { return m_plan; }
    EmptyStateView* emptyState() const { return m_emptyState; }

private:
    void add(QWidget* widget);

    DashboardSlots m_slots;
    Actions m_actions;
    QVBoxLayout* m_stack;
    std::optional<DashboardPlan> m_plan;
    bool m_codexFound = false;
    EmptyStateView* m_emptyState = nullptr;
};

} // namespace lumetra
