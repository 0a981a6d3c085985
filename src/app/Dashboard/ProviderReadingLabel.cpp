/*
 * Draws one line of reading text in the model's colour, sized to the text's width and a single
 * font line of height. The text is also set as the widget's accessible name. setModel ignores an
 * equal model; otherwise it renews the name, asks the layout for new geometry and repaints.
 */
#include "app/Dashboard/ProviderReadingLabel.h"

#include "app/Kit/Accessibility.h"
#include "app/Kit/Theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace lumetra {

namespace {

QFont labelFont() {
    return Theme::font(Theme::kReadingLabelFontSize);
}

} // namespace

ProviderReadingLabel::ProviderReadingLabel(ReadingLabelModel model, QWidget* parent)
    : QWidget(parent), m_model(std::move(model)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    Accessibility::readAsOne(this, QString::fromStdString(m_model.text));
}

void ProviderReadingLabel::setModel(ReadingLabelModel model) {
    // An equal model returns early, so no relayout or repaint follows.
    if (model == m_model)
        return;
    m_model = std::move(model);
    Accessibility::readAsOne(this, QString::fromStdString(m_model.text));
    updateGeometry();
    update();
}

QSize ProviderReadingLabel::sizeHint() const {
    const QFontMetricsF metrics(labelFont());
    // Advance and height are rounded up, e.g. a width of 57.2 becomes 58, so the last glyph is not
    // clipped.
    return {int(std::ceil(metrics.horizontalAdvance(QString::fromStdString(m_model.text)))),
            int(std::ceil(metrics.height()))};
}

void ProviderReadingLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(labelFont());
    painter.setPen(qColour(m_model.color));
    painter.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(m_model.text));
}

} // namespace lumetra
