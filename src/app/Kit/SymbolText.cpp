/*
 * Paints a symbol and a text on one line in one font: the symbol in a square as tall as the font's
 * ascent, then the text after the card theme's spacing. The size hint uses the same measures.
 * setText ignores a call that changes neither the text nor a colour; otherwise it renames the
 * accessible node, asks for the new size and repaints.
 */
#include "app/Kit/SymbolText.h"

#include "app/Kit/Accessibility.h"
#include "app/Kit/QtColour.h"
#include "app/Kit/Symbols.h"
#include "app/Kit/Theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace lumetra {

SymbolText::SymbolText(QString symbol, RgbaColour symbolColour, std::string text, RgbaColour textColour,
                       double size, QWidget* parent, QFont::Weight weight)
    : QWidget(parent), m_symbol(std::move(symbol)), m_symbolColour(symbolColour),
      m_text(QString::fromStdString(text)), m_textColour(textColour), m_font(Theme::font(size, weight)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    Accessibility::readAsOne(this, m_text);
}

void SymbolText::setText(std::string text, RgbaColour symbolColour, RgbaColour textColour) {
    const QString shown = QString::fromStdString(text);
    if (shown == m_text && symbolColour == m_symbolColour && textColour == m_textColour)
        return;
    m_text = shown;
    m_symbolColour = symbolColour;
    m_textColour = textColour;
    Accessibility::readAsOne(this, m_text);
    updateGeometry();
    update();
}

QSize SymbolText::sizeHint() const {
    const QFontMetricsF metrics(m_font);
    // The symbol's side is the ascent, the height above the baseline, so it stands as tall as the
    // letters rather than the full line with descenders.
    const double icon = metrics.ascent();
    const double width = icon + CardTheme::kIconTextSpacing + metrics.horizontalAdvance(m_text);
    return {int(std::ceil(width)), int(std::ceil(metrics.height()))};
}

void SymbolText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFontMetricsF metrics(m_font);
    const double icon = metrics.ascent();
    // Centred vertically in the widget, as the text is.
    const QRectF iconRect(0, (height() - icon) / 2, icon, icon);
    Symbols::paint(painter, m_symbol, iconRect, qColour(m_symbolColour));
    painter.setFont(m_font);
    painter.setPen(qColour(m_textColour));
    painter.drawText(QRectF(icon + CardTheme::kIconTextSpacing, 0, width(), height()),
                     Qt::AlignLeft | Qt::AlignVCenter, m_text);
}

} // namespace lumetra
