#include "app/Dashboard/CardSlot.h"

#include <QVBoxLayout>

namespace lumetra {

CardSlot::CardSlot(Update update, QWidget* parent)
    : QWidget(parent), m_update(std::move(update)), m_layout(new QVBoxLayout(this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    refresh();
}

void CardSlot::refresh() {
    QWidget* next = m_update(m_card);
    if (next != m_card) {
        // The new card goes in before the old one leaves, in the same turn, so nothing is painted between.
        if (next) {
            next->setParent(this);
            m_layout->addWidget(next);
            next->show();
        }
        if (m_card) {
            m_layout->removeWidget(m_card);
            m_card->hide();
            m_card->deleteLater();
        }
        m_card = next;
    }
    // Hidden while empty, so the stack gives it neither height nor spacing. Shown again only once placed:
    // a slot without a parent would become a window of its own.
    if (!m_card)
        hide();
    else if (isHidden() && testAttribute(Qt::WA_WState_ExplicitShowHide) && parentWidget())
        show();
}

} // namespace lumetra
