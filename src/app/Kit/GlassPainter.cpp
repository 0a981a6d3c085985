/*
 * Draws rounded glass surfaces with Qt. paintLook builds one rounded path, paints the look's
 * shadow under it when there is one, then paints each layer in order as a fill, a vertical
 * gradient fill or a stroke inset by half its line width. paintShadow paints the shape into an
 * offscreen premultiplied image at device resolution, blurs it with three pairs of horizontal and
 * vertical box passes, and draws it at the shadow's offset. roundedRect and gradientBrush are the
 * shared helpers; roundedRect clamps the radius so an oversized one gives a capsule.
 */
#include "app/Kit/GlassPainter.h"

#include "app/Kit/Theme.h"

#include <QImage>
#include <QLinearGradient>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace lumetra::GlassPainter {

namespace {

// One horizontal or vertical pass of a box blur over premultiplied pixels (blurring premultiplied values
// keeps transparent edges from darkening).
void boxBlur(QImage& image, int radius, bool horizontal) {
    const int width = image.width(), height = image.height();
    // `lines` counts the rows (or columns) to blur and `length` the pixels along each one.
    const int lines = horizontal ? height : width, length = horizontal ? width : height;
    // Vertically, the next pixel of a column is one whole row further on, counted in 32-bit
    // pixels; this relies on the image being a 32-bit format, as paintShadow's is.
    const qsizetype step = horizontal ? 1 : image.bytesPerLine() / qsizetype(sizeof(QRgb));
    auto* base = reinterpret_cast<QRgb*>(image.bits());
    // Each line is copied first because the averages are written back into the image while the
    // window still needs the unblurred values.
    std::vector<QRgb> line(length);
    const int span = 2 * radius + 1;
    for (int l = 0; l < lines; ++l) {
        QRgb* first =
            horizontal ? base + qsizetype(l) * (image.bytesPerLine() / qsizetype(sizeof(QRgb))) : base + l;
        for (int i = 0; i < length; ++i)
            line[i] = first[i * step];
        // Running sums of the window; indices outside the line add nothing while the divisor stays
        // the full span, so edge pixels fade as if transparent pixels lay beyond. With radius 2
        // (span 5), pixel 0 averages pixels 0..2 over 5.
        int sum[4] = {0, 0, 0, 0};
        auto add = [&](int i, int sign) {
            if (i < 0 || i >= length)
                return;
            sum[0] += sign * qAlpha(line[i]);
            sum[1] += sign * qRed(line[i]);
            sum[2] += sign * qGreen(line[i]);
            sum[3] += sign * qBlue(line[i]);
        };
        // Primes the window for pixel 0: indices -radius..radius.
        for (int i = -radius; i <= radius; ++i)
            add(i, 1);
        for (int i = 0; i < length; ++i) {
            first[i * step] = qRgba(sum[1] / span, sum[2] / span, sum[3] / span, sum[0] / span);
            // Slides the window one pixel: drops i-radius and adds i+radius+1, so it is centred on
            // i+1 for the next step.
            add(i - radius, -1);
            add(i + radius + 1, 1);
        }
    }
}

QPainterPath insetPath(const QRectF& rect, double radius, double inset) {
    // Shrinking the corner radius by the inset keeps the inner curve parallel to the outer one;
    // the radius never goes below 0.
    return roundedRect(rect.adjusted(inset, inset, -inset, -inset), std::max(0.0, radius - inset));
}

} // namespace

QPainterPath roundedRect(const QRectF& rect, double radius) {
    QPainterPath path;
    // The radius is clamped to half the shorter side: a 40x20 rectangle with radius 30 gets 10, a
    // capsule. A negative result is floored at 0.
    const double r = std::min({radius, rect.width() / 2, rect.height() / 2});
    path.addRoundedRect(rect, std::max(0.0, r), std::max(0.0, r));
    return path;
}

QBrush gradientBrush(const QRectF& rect, RgbaColour from, RgbaColour to, bool vertical, double end) {
    QLinearGradient gradient = vertical ? QLinearGradient(rect.topLeft(), rect.bottomLeft())
                                        : QLinearGradient(rect.topLeft(), rect.topRight());
    gradient.setColorAt(0, qColour(from));
    // `end` is clamped into 0..1; with end 0.6 the colour reaches `to` at 0.6 and a second stop
    // holds it to the far edge.
    gradient.setColorAt(std::clamp(end, 0.0, 1.0), qColour(to));
    if (end < 1)
        gradient.setColorAt(1, qColour(to));
    return QBrush(gradient);
}

void paintShadow(QPainter& painter, const QPainterPath& shape, const GlassShadow& shadow) {
    // A fully transparent shadow or an empty shape paints nothing.
    if (shadow.color.alpha <= 0 || shape.isEmpty())
        return;
    // The blur works in device pixels so that a 2x rendering matches a 1x one scaled up.
    const double scale = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Twice the radius of room on each side leaves space for the blur to spread without being cut
    // off.
    const QRectF bounds = shape.boundingRect().adjusted(-2 * shadow.radius, -2 * shadow.radius,
                                                        2 * shadow.radius, 2 * shadow.radius);
    // Sized in device pixels and at least 1x1, so a tiny or empty bounds still gives a valid
    // image.
    QImage image(std::max(1, int(std::ceil(bounds.width() * scale))),
                 std::max(1, int(std::ceil(bounds.height() * scale))), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter shapePainter(&image);
        shapePainter.setRenderHint(QPainter::Antialiasing);
        shapePainter.scale(scale, scale);
        shapePainter.translate(-bounds.topLeft());
        shapePainter.fillPath(shape, qColour(shadow.color));
    }
    // Three box passes approximate a Gaussian whose deviation is about half the radius.
    const int box = std::max(1, int(std::lround(shadow.radius * scale / 2)));
    for (int pass = 0; pass < 3; ++pass) {
        boxBlur(image, box, true);
        boxBlur(image, box, false);
    }
    // With the ratio set, drawImage maps the device-pixel image back onto the logical bounds.
    image.setDevicePixelRatio(scale);
    painter.drawImage(bounds.topLeft() + QPointF(shadow.dx, shadow.dy), image);
}

void paintLook(QPainter& painter, const QRectF& rect, double radius, const GlassLook& look) {
    // save and restore keep the antialiasing hint from leaking to the caller's painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = roundedRect(rect, radius);
    if (look.shadow)
        paintShadow(painter, shape, *look.shadow);
    for (const GlassLayer& layer : look.layers) {
        switch (layer.kind) {
        case GlassLayer::Kind::fill:
            painter.fillPath(shape, qColour(layer.from));
            break;
        case GlassLayer::Kind::gradientFill:
            painter.fillPath(shape, gradientBrush(rect, layer.from, layer.to, true, layer.gradientEnd));
            break;
        case GlassLayer::Kind::innerStroke:
        case GlassLayer::Kind::gradientInnerStroke: {
            const QBrush brush = layer.kind == GlassLayer::Kind::innerStroke
                                     ? QBrush(qColour(layer.from))
                                     : gradientBrush(rect, layer.from, layer.to, true, layer.gradientEnd);
            // The pen is centred on a path inset by half its width, so the stroke's outer edge
            // meets the shape's edge.
            painter.strokePath(insetPath(rect, radius, layer.lineWidth / 2), QPen(brush, layer.lineWidth));
            break;
        }
        }
    }
    painter.restore();
}

} // namespace lumetra::GlassPainter
