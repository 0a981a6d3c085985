/*
 * A padded vertical container painted as a glass card, which subclasses fill through
 * contentLayout. clearContent empties the layout so the same card can be built anew.
 */
#include "app/Kit/Card.h"

#include "app/Kit/GlassPainter.h"
#include "app/Kit/KeyboardFocus.h"
#include "app/Kit/Theme.h"

#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace lumetra {

Card::Card(double padding, QWidget* parent) : QWidget(parent), m_layout(new QVBoxLayout(this)) {
    // The padding is rounded to whole pixels: for example, 14.5 becomes a 15 margin.
    const int margin = int(std::lround(padding));
    m_layout->setContentsMargins(margin, margin, margin, margin);
    m_layout->setSpacing(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    KeyboardFocus::setGroup(this);
}

void Card::clearContent() {
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        if (QLayout* layout = item->layout()) {
            // setLayout hands the nested layout and the widgets it manages to this holder, so
            // deleting the holder later removes them too.
            auto* holder = new QWidget;
            holder->setLayout(layout);
            holder->deleteLater();
        }
        delete item;
    }
}

void Card::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    GlassPainter::paintLook(painter, QRectF(rect()), Theme::kCardCornerRadius,
                            GlassSurfacePresenter::surface(std::nullopt));
}

} // namespace lumetra
