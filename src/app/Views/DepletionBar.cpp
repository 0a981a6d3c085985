/*
 * Paints a fixed-height bar with a faint white rounded track across the full width and a coloured
 * fill from the left over the given fraction.
 */
#include "Views/DepletionBar.h"

#include "Platform/QtColour.h"
#include "Views/CardTheme.h"
#include "Views/GlassPainter.h"

#include <QPainter>

namespace lumetra {

DepletionBar::DepletionBar(double fraction, RgbaColour colour, double height, QWidget* parent)
    : QWidget(parent), m_fraction(fraction), m_colour(colour) {
    setFixedHeight(int(height));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize DepletionBar::sizeHint() const {
    return {0, height()};
}

void DepletionBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track(rect());
    const double radius = track.height() / 2;
    painter.fillPath(GlassPainter::roundedRect(track, radius),
                     qColour(RgbaColour::white(1, CardTheme::kDepletionTrackOpacity)));
    if (m_fraction <= 0)
        return;
    const QRectF fill(0, 0, track.width() * m_fraction, track.height());
    // Capping the radius at half the fill width keeps a narrow fill valid: a 4 px fill on a 10 px
    // bar gets radius 2, not 5.
    painter.fillPath(GlassPainter::roundedRect(fill, std::min(radius, fill.width() / 2)), qColour(m_colour));
}

} // namespace lumetra
