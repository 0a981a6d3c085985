/*
 * Draws a capsule from a StatusPillModel: its text in the pill font over its wash at the theme's
 * opacity, sized to the text plus the theme's padding. Setting an equal model does nothing; a new
 * one renames the accessible node, asks the layout for the new size and repaints.
 */
#include "app/Kit/StatusPill.h"

#include "app/Kit/Accessibility.h"
#include "app/Kit/GlassPainter.h"
#include "app/Kit/Theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace lumetra {

namespace {

QFont pillFont() {
    return Theme::font(Theme::kPillFontSize, QFont::DemiBold);
}

} // namespace

StatusPill::StatusPill(StatusPillModel model, QWidget* parent) : QWidget(parent), m_model(std::move(model)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    Accessibility::readAsOne(this, QString::fromStdString(m_model.text));
}

void StatusPill::setModel(StatusPillModel model) {
    if (model == m_model)
        return;
    m_model = std::move(model);
    Accessibility::readAsOne(this, QString::fromStdString(m_model.text));
    updateGeometry();
    update();
}

QSize StatusPill::sizeHint() const {
    const QFontMetricsF metrics(pillFont());
    const double width = metrics.horizontalAdvance(QString::fromStdString(m_model.text));
    // Width is the text's advance plus padding on both sides, height the font's line height plus
    // padding above and below, each rounded up to whole pixels.
    return {int(std::ceil(width + 2 * Theme::kPillHorizontalPadding)),
            int(std::ceil(metrics.height() + 2 * Theme::kPillVerticalPadding))};
}

void StatusPill::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(GlassPainter::roundedRect(QRectF(rect()), Theme::kPillCornerRadius),
                     qColour(m_model.wash.withOpacity(Theme::kPillWashOpacity)));
    painter.setFont(pillFont());
    painter.setPen(qColour(m_model.color));
    painter.drawText(QRectF(rect()), Qt::AlignCenter, QString::fromStdString(m_model.text));
}

} // namespace lumetra
