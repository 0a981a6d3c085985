/*
 * Paints a rounded bar of a set height along the bottom of its widget, and keeps the widget's
 * fixed height at that height rounded up to whole pixels.
 */
#include "app/Kit/RoundedBar.h"

#include "app/Kit/Accessibility.h"
#include "app/Kit/GlassPainter.h"
#include "app/Kit/QtColour.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace lumetra {

RoundedBar::RoundedBar(double height, RgbaColour colour, double radius, QWidget* parent)
    : QWidget(parent), m_height(height), m_colour(colour), m_radius(radius) {
    setFixedHeight(int(std::ceil(height)));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    Accessibility::hide(this);
}

void RoundedBar::setBar(double height, RgbaColour colour) {
    m_height = height;
    m_colour = colour;
    setFixedHeight(int(std::ceil(height)));
    update();
}

void RoundedBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Anchored to the bottom edge: a bar of 10.4 gets a fixed height of 11 and starts 0.6 down, so
    // bars in a row share a baseline.
    const QRectF rect(0, height() - m_height, width(), m_height);
    const double radius = std::min({m_radius, rect.width() / 2, rect.height() / 2});
    painter.fillPath(GlassPainter::roundedRect(rect, radius), qColour(m_colour));
}

} // namespace lumetra
