/*
 * Stacks the dashboard's cards for one plan and carries them over from plan to plan. setPlan
 * stores a changed plan and calls restack. restack moves the last plan's cards into m_previous and
 * empties the layout. It asks reuse for each card of the new plan, then deletes whatever is left
 * in m_previous. The empty state and the caption card are made fresh on every restack.
 */
#include "app/Dashboard/DashboardContent.h"

#include "app/Dashboard/EmptyStateView.h"
#include "app/Kit/Card.h"
#include "app/Kit/Theme.h"
#include "app/Kit/ThemedLabel.h"

#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace lumetra {

DashboardContent::DashboardContent(DashboardSlots factories, Actions actions, QWidget* parent)
    : QWidget(parent), m_slots(std::move(factories)), m_actions(std::move(actions)),
      m_stack(new QVBoxLayout(this)) {
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->setSpacing(int(Theme::kDashboardSpacing));
    m_stack->setAlignment(Qt::AlignTop);
}

void DashboardContent::setPlan(const DashboardPlan& plan, bool codexFound) {
    // codexFound only counts while the plan falls back to the empty state; with any other
    // fallback, a change in it alone returns early without being stored.
    const bool sameEmptyState =
        plan.fallback != DashboardPlan::Fallback::emptyState || codexFound == m_codexFound;
    if (m_plan == plan && sameEmptyState)
        return;
    m_plan = plan;
    m_codexFound = codexFound;
    restack();
}

void DashboardContent::restack() {
    // Take everything out of the stack; the cards made for the last plan wait to be taken again, the
    // rest (the empty state, the caption) goes at once.
    m_previous = std::exchange(m_made, {});
    // A nested item is the provider cards' column; its widget items are deleted first, which
    // removes no widget, since a layout item does not own the widget it holds.
    while (QLayoutItem* item = m_stack->takeAt(0)) {
        if (QLayout* column = item->layout())
            while (QLayoutItem* inner = column->takeAt(0))
                delete inner;
        delete item;
    }
    // Cards waiting in m_previous are spared; any other direct child, such as the empty state or
    // the caption card, is deleted now. Provider cards count as children too, being placed through
    // a layout on this widget.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const bool made = std::any_of(m_previous.begin(), m_previous.end(),
                                      [&](const auto& entry) { return entry.second == child; });
        if (!made)
            delete child;
    }
    m_emptyState = nullptr;

    if (m_plan) {
        const DashboardPlan& plan = *m_plan;
        if (plan.agentsCardShowing)
            add(reuse({Key::Kind::agents}, m_slots.agentsCard));
        if (!plan.providerCards.empty()) {
            auto* cards = new QVBoxLayout;
            cards->setSpacing(int(Theme::kProviderCardSpacing));
            m_stack->addLayout(cards);
            for (auto provider : plan.providerCards)
                if (QWidget* card = reuse({Key::Kind::provider, int(provider)},
                                          [&] { return m_slots.providerCard(provider); })) {
                    cards->addWidget(card);
                    showPlaced(card);
                }
        }
        for (auto section : plan.sections)
            add(reuse({Key::Kind::section, int(section)}, [&] { return m_slots.section(section); }));

        switch (plan.fallback) {
        case DashboardPlan::Fallback::none:
            break;
        case DashboardPlan::Fallback::emptyState:
            m_emptyState =
                new EmptyStateView(m_codexFound, m_actions.installClaudeBridge, m_actions.enableDemo, this);
            add(m_emptyState);
            break;
        case DashboardPlan::Fallback::caption: {
            auto* card = new Card(Theme::kCaptionCardPadding, this);
            auto* text = themedLabel(QString::fromStdString(plan.caption),
                                     Theme::font(Theme::kCaptionFontSize), Theme::textSecondary(), card);
            text->setWordWrap(true);
            card->contentLayout()->addWidget(text);
            add(card);
            break;
        }
        }
    }

    // Cards that left the plan.
    for (auto& [key, widget] : std::exchange(m_previous, {}))
        delete widget.data();
}

QWidget* DashboardContent::reuse(Key key, const std::function<QWidget*()>& make) {
    QWidget* widget = nullptr;
    // A kept pointer that went null falls through to make. Erasing the entry spares the card from
    // the deletion at the end of restack: going from agents plus section X to X alone reuses X and
    // deletes the agents card.
    if (auto found = m_previous.find(key); found != m_previous.end() && found->second) {
        widget = found->second.data();
        m_previous.erase(found);
    } else {
        widget = make();
    }
    if (widget)
        m_made[key] = widget;
    return widget;
}

void DashboardContent::add(QWidget* widget) {
    if (!widget)
        return;
    m_stack->addWidget(widget);
    showPlaced(widget);
}

void DashboardContent::showPlaced(QWidget* widget) {
    // Shown now rather than on the layout's next turn, so no frame misses a new card; a widget hidden on
    // purpose (an empty slot) stays hidden.
    if (!(widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide)))
        widget->show();
}

} // namespace lumetra
