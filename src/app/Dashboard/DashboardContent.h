#pragma once

#include "app/Dashboard/DashboardSlots.h"
#include "app/Kit/BoundAction.h"
#include "core/Presenters/DashboardPresenter.h"

#include <QPointer>
#include <QWidget>

#include <compare>
#include <functional>
#include <map>
#include <optional>
#include <string>

class QVBoxLayout;

namespace lumetra {

class EmptyStateView;

// The body of the popover's main screen: the agents card, the provider cards, the sections, or the empty
// state or a caption, stacked as the dashboard plan says. A new plan restacks it: a card that stays in the
// plan keeps its widget (its slot follows the state itself), only cards new to the plan are made and
// those that left it go. The same plan leaves the stack as it is.
class DashboardContent final : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        BoundAction<void()> enableDemo;
        BoundAction<std::string()> installClaudeBridge;
    };

    DashboardContent(DashboardSlots factories, Actions actions, QWidget* parent = nullptr);

    // `codexFound` matters only to the empty state.
    void setPlan(const DashboardPlan& plan, bool codexFound);

    const std::optional<DashboardPlan>& plan() const { return m_plan; }
    EmptyStateView* emptyState() const { return m_emptyState; }

private:
    // What a made card stands for in the plan.
    struct Key {
        enum class Kind { agents, provider, section } kind;
        int value = 0;
        auto operator<=>(const Key&) const = default;
    };

    void restack();
    // The widget made for `key` before, or a new one from `make` (which may give none).
    QWidget* reuse(Key key, const std::function<QWidget*()>& make);
    void add(QWidget* widget);
    static void showPlaced(QWidget* widget);

    DashboardSlots m_slots;
    Actions m_actions;
    QVBoxLayout* m_stack;
    std::optional<DashboardPlan> m_plan;
    bool m_codexFound = false;
    EmptyStateView* m_emptyState = nullptr;
    std::map<Key, QPointer<QWidget>> m_made;
    std::map<Key, QPointer<QWidget>> m_previous; // while restacking
};

} // namespace lumetra
