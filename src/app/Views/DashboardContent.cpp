/*
 * Keeps the current dashboard plan and builds a vertical stack from it through the slot factories.
 * The stack holds the agents card, a nested layout of provider cards, the sections, then at most
 * one fallback: the empty state or a caption card. `setPlan` rebuilds only when what is shown
 * would change. `rebuild` first clears every direct child widget and every layout item. Factory
 * widgets are reparented here, so the next rebuild or this widget's destruction deletes them.
 */
#include "Views/DashboardContent.h"

#include "Views/Card.h"
#include "Views/DashboardTheme.h"
#include "Views/EmptyStateView.h"
#include "Views/Theme.h"
#include "Views/ThemedLabel.h"

#include <QVBoxLayout>

namespace lumetra {

DashboardContent::DashboardContent(DashboardSlots factories, Actions actions, QWidget* parent)
    : QWidget(parent), m_slots(std::move(factories)), m_actions(std::move(actions)),
      m_stack(new QVBoxLayout(this)) {
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->setSpacing(int(Theme::kDashboardSpacing));
    m_stack->setAlignment(Qt::AlignTop);
}

void DashboardContent::setPlan(const DashboardPlan& plan, bool codexFound) {
    // `codexFound` counts only under the empty-state fallback. With the same plan and a caption
    // fallback, a change in `codexFound` does not rebuild. Under the empty state, the same change
    // does.
    const bool sameEmptyState =
        plan.fallback != DashboardPlan::Fallback::emptyState || codexFound == m_codexFound;
    // Before the first plan `m_plan` is empty and never equals a plan, so the first call always
    // rebuilds.
    if (m_plan == plan && sameEmptyState)
        return;
    m_plan = plan;
    m_codexFound = codexFound;
    rebuild();
}

void DashboardContent::rebuild() {
    // Widgets first (each leaves its layout as it goes), then the nested layouts that held them.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    // This empties the stack, deleting the nested provider-card layout as well.
    while (QLayoutItem* item = m_stack->takeAt(0))
        delete item;
    // The empty state was a direct child and was deleted above, so the pointer must not outlive
    // it.
    m_emptyState = nullptr;
    if (!m_plan)
        return;
    const DashboardPlan& plan = *m_plan;

    // Each part is added only when the plan asks for it and its factory is set. A null widget from
    // a factory is dropped by `add`.
    if (plan.agentsCardShowing && m_slots.agentsCard)
        add(m_slots.agentsCard());
    if (!plan.providerCards.empty() && m_slots.providerCard) {
        auto* cards = new QVBoxLayout;
        cards->setSpacing(int(Theme::kProviderCardSpacing));
        // Cards the factory declines are skipped, but the nested layout is added even if it ends
        // up empty.
        for (auto provider : plan.providerCards)
            if (QWidget* card = m_slots.providerCard(provider)) {
                card->setParent(this);
                cards->addWidget(card);
            }
        m_stack->addLayout(cards);
    }
    if (m_slots.section)
        for (auto section : plan.sections)
            add(m_slots.section(section));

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
        auto* text = themedLabel(QString::fromStdString(plan.caption), Theme::font(Theme::kCaptionFontSize),
                                 Theme::textSecondary(), card);
        text->setWordWrap(true);
        card->contentLayout()->addWidget(text);
        add(card);
        break;
    }
    }
}

void DashboardContent::add(QWidget* widget) {
    if (!widget)
        return;
    widget->setParent(this);
    m_stack->addWidget(widget);
}

} // namespace lumetra
