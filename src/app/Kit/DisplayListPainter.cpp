/*
 * Turns DisplayList items into QPainter calls. Points and rectangles convert field by field,
 * strokes become QPens, and paint walks the items in list order with a Painter visitor that has
 * one overload per item kind. The painter's state is saved and restored around the walk, so the
 * caller's painter comes back with only the drawing added. font maps the list's weights to Theme
 * fonts. measure uses the same fonts and the same wrap flags as Text drawing, so a measured
 * rectangle matches the painted text.
 */
#include "app/Kit/DisplayListPainter.h"

#include "app/Kit/GlassPainter.h"
#include "app/Kit/QtColour.h"
#include "app/Kit/Theme.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <span>

namespace lumetra::DisplayListPainter {

namespace {

QPointF qPoint(const DisplayList::Point& point) {
    return {point.x, point.y};
}

QRectF qRect(const DisplayList::Rect& rect) {
    return {rect.x, rect.y, rect.width, rect.height};
}

QPainterPath polyline(std::span<const DisplayList::Point> points) {
    QPainterPath path;
    // An empty point list gives an empty path, which draws nothing.
    if (points.empty())
        return path;
    path.moveTo(qPoint(points.front()));
    for (std::size_t i = 1; i < points.size(); ++i)
        path.lineTo(qPoint(points[i]));
    return path;
}

QPen pen(const DisplayList::Stroke& stroke) {
    QPen pen(qColour(stroke.colour), stroke.width);
    pen.setCapStyle(stroke.cap == DisplayList::Cap::round ? Qt::RoundCap : Qt::FlatCap);
    pen.setJoinStyle(stroke.join == DisplayList::Join::round ? Qt::RoundJoin : Qt::MiterJoin);
    // A zero width skips the dash pattern, since each length is divided by the width.
    if (!stroke.dash.empty() && stroke.width > 0) {
        // Qt counts dash lengths in pen widths; the list gives them in view units.
        QList<qreal> pattern;
        for (const double length : stroke.dash)
            pattern.append(length / stroke.width);
        // Qt's pattern alternates dash and space lengths in pairs, so an odd list repeats its last
        // length: {3} becomes {3, 3}.
        if (pattern.size() % 2 == 1)
            pattern.append(pattern.back());
        pen.setDashPattern(pattern);
    }
    return pen;
}

// A piece covers 16 segments, that is 17 points.
constexpr std::size_t kPieceSegments = 16;

// Pieces are used only past 17 points and only when every piece would join up unseen. A dash
// pattern would restart at each piece, and overlapping translucent pieces would darken at the
// points they share.
bool inPieces(const DisplayList::StrokePath& item) {
    const auto& stroke = item.stroke;
    return item.points.size() > kPieceSegments + 1 && stroke.dash.empty() &&
           stroke.cap == DisplayList::Cap::round && stroke.join == DisplayList::Join::round &&
           stroke.colour.alpha >= 1;
}

// TextDontClip lets glyphs reach past the rectangle rather than being cut at its edge.
int textFlags(bool wraps) {
    return Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip | (wraps ? Qt::TextWordWrap : 0);
}

struct Painter {
    QPainter& painter;

    void operator()(const DisplayList::StrokePath& item) const {
        const QPen strokePen = pen(item.stroke);
        if (!inPieces(item)) {
            painter.strokePath(polyline(item.points), strokePen);
            return;
        }
        // Qt's stroker slows down much faster than the point count grows, so a long line goes in short
        // pieces. With round caps and joins and an opaque colour the pieces overlap into the same shape.
        for (std::size_t first = 0; first + 1 < item.points.size(); first += kPieceSegments) {
            // Each piece starts on the previous piece's last point, so the pieces meet with no
            // gap. With 40 points the pieces are 0–16, 16–32 and 32–39, and the loop stops once
            // fewer than two points remain.
            const std::size_t end = std::min(item.points.size(), first + kPieceSegments + 1);
            painter.strokePath(polyline(std::span(item.points).subspan(first, end - first)), strokePen);
        }
    }
    void operator()(const DisplayList::GradientFill& item) const {
        QPainterPath path = polyline(item.points);
        // The outline is closed back to its first point. Winding fill keeps self-overlapping parts
        // filled rather than leaving holes.
        path.closeSubpath();
        path.setFillRule(Qt::WindingFill);
        QLinearGradient gradient(qPoint(item.start), qPoint(item.end));
        gradient.setColorAt(0, qColour(item.from));
        gradient.setColorAt(1, qColour(item.to));
        painter.fillPath(path, gradient);
    }
    void operator()(const DisplayList::Ellipse& item) const {
        QPainterPath path;
        path.addEllipse(qRect(item.rect));
        painter.fillPath(path, qColour(item.fill));
        // The stroke is optional and is drawn over the fill.
        if (item.stroke)
            painter.strokePath(path, pen(*item.stroke));
    }
    void operator()(const DisplayList::RoundedRect& item) const {
        painter.fillPath(GlassPainter::roundedRect(qRect(item.rect), item.radius), qColour(item.fill));
    }
    void operator()(const DisplayList::Text& item) const {
        painter.setFont(font(item.font));
        painter.setPen(qColour(item.colour));
        painter.drawText(qRect(item.rect), textFlags(item.wraps), QString::fromStdString(item.text));
    }
};

} // namespace

QFont font(const DisplayList::Font& font) {
    // Regular, and any value not listed here, falls through to the normal weight after the switch.
    switch (font.weight) {
    case DisplayList::Weight::medium:
        return Theme::font(font.size, QFont::Medium);
    case DisplayList::Weight::semibold:
        return Theme::font(font.size, QFont::DemiBold);
    case DisplayList::Weight::regular:
        break;
    }
    return Theme::font(font.size, QFont::Normal);
}

DisplayList::Size measure(const std::string& text, const DisplayList::Font& listFont,
                          const std::optional<DisplayList::Size>& box) {
    const QFontMetricsF metrics(font(listFont));
    const QString string = QString::fromStdString(text);
    if (!box) {
        // Single-line layout measures the text as one line even if it contains newlines.
        const QSizeF size = metrics.size(Qt::TextSingleLine, string);
        return {size.width(), size.height()};
    }
    const QRectF bounds =
        metrics.boundingRect(QRectF(0, 0, box->width, box->height), textFlags(true), string);
    // The result is clamped to the box, so a measure never exceeds the space given: three 14 px
    // lines in a 30 px box report a height of 30.
    return {std::min(bounds.width(), box->width), std::min(bounds.height(), box->height)};
}

void paint(QPainter& painter, const DisplayList& list) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const Painter paintItem{painter};
    for (const DisplayList::Item& item : list.items)
        std::visit(paintItem, item);
    painter.restore();
}

} // namespace lumetra::DisplayListPainter
