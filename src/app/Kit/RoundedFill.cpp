/*
 * Fills its whole rectangle in one colour with corners of the given radius, the same shape on
 * every paint.
 */
#include "app/Kit/RoundedFill.h"

#include "app/Kit/GlassPainter.h"

#include <QPainter>

namespace lumetra {

RoundedFill::RoundedFill(const QColor& colour, double radius, QWidget* parent)
    : QWidget(parent), m_colour(colour), m_radius(radius) {}

void RoundedFill::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(GlassPainter::roundedRect(rect(), m_radius), m_colour);
}

} // namespace lumetra
