/*
 * Paints a bar of fixed height: a rounded full-width track in faint white, then a rounded fill
 * from the left edge over the given fraction of the width. It is hidden from accessibility and
 * grows only horizontally, and setValue repaints only on a real change.
 */
#include "app/Kit/DepletionBar.h"

#include "app/Kit/Accessibility.h"
#include "app/Kit/GlassPainter.h"
#include "app/Kit/QtColour.h"
#include "app/Kit/Theme.h"

#include <QPainter>

namespace lumetra {

DepletionBar::DepletionBar(double fraction, RgbaColour colour, double height, QWidget* parent)
    : QWidget(parent), m_fraction(fraction), m_colour(colour) {
    setFixedHeight(int(height));
    Accessibility::hide(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void DepletionBar::setValue(double fraction, RgbaColour colour) {
    if (fraction == m_fraction && colour == m_colour)
        return;
    m_fraction = fraction;
    m_colour = colour;
    update();
}

QSize DepletionBar::sizeHint() const {
    return {0, height()};
}

void DepletionBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track(rect());
    // Half the height, so both ends of the track are semicircles.
    const double radius = track.height() / 2;
    painter.fillPath(GlassPainter::roundedRect(track, radius),
                     qColour(RgbaColour::white(1, CardTheme::kDepletionTrackOpacity)));
    // A fraction of zero or less draws only the track.
    if (m_fraction <= 0)
        return;
    const QRectF fill(0, 0, track.width() * m_fraction, track.height());
    // The radius is capped at half the fill's width, so a narrow fill stays within its shape: a
    // fraction of 0.01 on a 300 px track gives a 3 px fill with a 1.5 px radius.
    painter.fillPath(GlassPainter::roundedRect(fill, std::min(radius, fill.width() / 2)), qColour(m_colour));
}

} // namespace lumetra
