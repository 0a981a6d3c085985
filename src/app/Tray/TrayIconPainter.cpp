/*
 * Paints the presenter's tray icon into a transparent premultiplied image sized for the device
 * pixel ratio. The marks' centres and their working and animated providers go to the tide first.
 * Then the symbol, the tide, the texts and the dot are painted in that order, so each later part
 * lies on top of the earlier ones. An optional rim is added at the end. `numberFont` and `measure`
 * build the same font, so the widths the presenter lays out match the digits that are painted. The
 * tide keeps its state between calls to `render`.
 */
#include "app/Tray/TrayIconPainter.h"

#include "app/Kit/QtColour.h"
#include "app/Kit/Symbols.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace lumetra {

namespace {

// Copies the presenter's rect field by field into Qt's floating-point rect.
QRectF qRect(const StatusItemPresenter::Rect& rect) {
    return {rect.x, rect.y, rect.width, rect.height};
}

// `image` with a rim of `colour` one device pixel wide around everything it draws, under it.
QImage withEdge(const QImage& image, const QColor& colour) {
    // SourceIn keeps each pixel's alpha but replaces its colour, so `shape` becomes a silhouette
    // of everything drawn, in `colour`.
    QImage shape = image;
    {
        QPainter tint(&shape);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(shape.rect(), colour);
    }
    QImage result(image.size(), image.format());
    result.setDevicePixelRatio(image.devicePixelRatio());
    result.fill(Qt::transparent);
    QPainter painter(&result);
    // Offsets in device pixels: the painter works in them once the ratio is taken out.
    shape.setDevicePixelRatio(1);
    QImage glyphs = image;
    glyphs.setDevicePixelRatio(1);
    // The silhouette is stamped at the eight neighbouring offsets (the centre is skipped), then
    // the original is drawn over it at the origin, so only a ring one device pixel wide shows. A
    // lone opaque pixel, for example, becomes a 3×3 block of `colour` with that pixel in its
    // middle.
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (dx != 0 || dy != 0)
                painter.drawImage(QPoint(dx, dy), shape);
    painter.drawImage(QPoint(0, 0), glyphs);
    return result;
}

} // namespace

QFont TrayIconPainter::numberFont(double pixelSize, bool bold) {
    // Monospaced: tabular digits that are narrower than the proportional face's.
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    // Rounded and never below 1, so 10.6 gives 11 and 0.3 gives 1.
    font.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    font.setBold(bold);
    return font;
}

double TrayIconPainter::measure(const std::string& text, double pixelSize, bool bold) {
    return QFontMetricsF(numberFont(pixelSize, bold)).horizontalAdvance(QString::fromStdString(text));
}

QImage TrayIconPainter::render(const StatusItemPresenter::TrayIcon& icon, Seconds now,
                               qreal devicePixelRatio) {
    // The pixel size is the logical size times the ratio, rounded: 22×22 at a ratio of 1.5 gives
    // 33×33. With the ratio set on the image, the painter then works in logical units.
    QImage image(int(std::lround(icon.size.width * devicePixelRatio)),
                 int(std::lround(icon.size.height * devicePixelRatio)), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);

    std::vector<MenuBarLogoTide::Position> positions;
    std::set<DisplayProvider> working;
    std::set<DisplayProvider> animated;
    // The sets hold each provider once, however many marks name it.
    for (const auto& mark : icon.marks) {
        positions.push_back({mark.provider, qRect(mark.rect).center()});
        if (mark.working)
            working.insert(mark.provider);
        if (mark.animated)
            animated.insert(mark.provider);
    }
    // The mark width comes from the first mark, and is 0 when there are no marks. The update runs
    // before painting so that the tide paints this frame's marks.
    m_tide.update(positions, working, animated, icon.marks.empty() ? 0 : icon.marks.front().rect.width,
                  icon.darkPanel, now);

    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setClipRect(QRectF(0, 0, icon.size.width, icon.size.height));
        if (icon.symbol)
            Symbols::paint(painter, QString::fromStdString(icon.symbol->name), qRect(icon.symbol->rect),
                           qColour(icon.symbol->colour));
        m_tide.paint(painter, now);
        for (const auto& text : icon.texts) {
            painter.save();
            // Each text is clipped to its own rect, so an overlong number is cut off there. Save
            // and restore drop that clip, font and pen before the next text.
            painter.setClipRect(qRect(text.rect), Qt::IntersectClip);
            painter.setFont(numberFont(text.fontSize, text.bold));
            painter.setPen(qColour(text.colour));
            painter.drawText(qRect(text.rect), Qt::AlignCenter, QString::fromStdString(text.text));
            painter.restore();
        }
        if (icon.dot) {
            // No pen, so the dot is a filled ellipse with no outline.
            painter.setPen(Qt::NoPen);
            painter.setBrush(qColour(icon.dot->colour));
            painter.drawEllipse(qRect(icon.dot->rect));
        }
    }
    return icon.edge ? withEdge(image, qColour(*icon.edge)) : image;
}

} // namespace lumetra
