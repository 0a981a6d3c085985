/*
 * Paints a provider's logo, tinted in its quota colour, at the card mark size centred in a
 * fixed-size widget hidden from screen readers.
 */
#include "app/Kit/ProviderCardMark.h"

#include "app/Kit/Accessibility.h"
#include "app/Kit/MenuBarMarks.h"
#include "app/Kit/Theme.h"

#include <QPainter>

#include <cmath>

namespace lumetra {

ProviderCardMark::ProviderCardMark(DisplayProvider provider, QWidget* parent)
    : QWidget(parent), m_provider(provider) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    Accessibility::hide(this);
}

QSize ProviderCardMark::sizeHint() const {
    const int side = int(std::ceil(CardTheme::kCardMarkSize));
    return {side, side};
}

void ProviderCardMark::paintEvent(QPaintEvent*) {
    const double side = CardTheme::kCardMarkSize;
    // The logo is rendered at the widget's device pixel ratio on each paint, so it stays sharp on
    // high-density screens.
    const QImage logo =
        MenuBarMarks::logo(m_provider, side, Theme::quotaTint(m_provider), devicePixelRatioF());
    // A provider with no logo yields a null image, and the mark stays empty.
    if (logo.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Centred: in a 30-pixel widget with a 20-pixel side, the logo starts 5 pixels in.
    painter.drawImage(QRectF((width() - side) / 2, (height() - side) / 2, side, side), logo);
}

} // namespace lumetra
