#include "app/Tray/TrayIconPainter.h"

#include "app/Kit/QtColour.h"
#include "app/Kit/Symbols.h"

#include <QPainter>

#include <cmath>

namespace lumetra {

namespace {

QRectF qRect(const StatusItemPresenter::Rect& rect) {
    return {rect.x, rect.y, rect.width, rect.height};
}

} // namespace

QImage TrayIconPainter::render(const StatusItemPresenter::TrayIcon& icon, bool dark, Seconds now) {
    namespace SP = StatusItemPresenter;
    const int pixels = int(std::lround(SP::kIconSize * kDevicePixelRatio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(kDevicePixelRatio);
    image.fill(Qt::transparent);

    std::vector<MenuBarLogoTide::Position> positions;
    std::set<DisplayProvider> working;
    std::set<DisplayProvider> animated;
    for (const auto& mark : icon.marks) {
        positions.push_back({mark.provider, qRect(mark.rect).center()});
        if (mark.working)
            working.insert(mark.provider);
        if (mark.animated)
            animated.insert(mark.provider);
    }
    m_tide.update(positions, working, animated, icon.marks.empty() ? 0 : icon.marks.front().rect.width, dark,
                  now);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (icon.symbol)
        Symbols::paint(painter, QString::fromStdString(icon.symbol->name), qRect(icon.symbol->rect),
                       qColour(icon.symbol->colour));
    m_tide.paint(painter, now);
    for (const auto& text : icon.texts) {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(int(std::lround(text.fontSize)));
        font.setBold(text.bold);
        painter.setFont(font);
        painter.setPen(qColour(text.colour));
        painter.drawText(qRect(text.rect), Qt::AlignCenter, QString::fromStdString(text.text));
    }
    if (icon.dot) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(qColour(icon.dot->colour));
        painter.drawEllipse(qRect(icon.dot->rect));
    }
    return image;
}

} // namespace lumetra
