/*
 * Draws the application's compiled-in SVG drawings as images in one flat colour. A name becomes a
 * resource path under ":/symbols/" or ":/marks/", and each path is parsed once into a cached
 * QSvgRenderer. tinted then renders that drawing into a square image and floods it with the
 * requested colour. Every lookup first goes through ensureResources, directly or through renderer,
 * so the resources are registered before any path is read.
 */
#include "app/Kit/Symbols.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>
#include <memory>

// The resources live in a static library; without this call the linker may drop them.
static void initialiseResources() {
    Q_INIT_RESOURCE(lumetra);
}

namespace lumetra {

namespace {

QString symbolPath(const QString& name) {
    return QStringLiteral(":/symbols/") + name + QStringLiteral(".svg");
}

QString markPath(const QString& name) {
    return QStringLiteral(":/marks/") + name + QStringLiteral(".svg");
}

void ensureResources() {
    // The comma expression runs the registration on the first call only, because a function-local
    // static is initialised once.
    static const bool registered = (initialiseResources(), true);
    (void)registered;
}

// Parsed once per drawing; main thread only, like all drawing.
QSvgRenderer* renderer(const QString& resource) {
    ensureResources();
    // Misses are cached as well: a missing or invalid file stores a null pointer, so the file is
    // not parsed again and later lookups of that path return nullptr at once.
    static QHash<QString, std::shared_ptr<QSvgRenderer>> cache;
    auto found = cache.find(resource);
    if (found == cache.end()) {
        auto loaded = QFile::exists(resource) ? std::make_shared<QSvgRenderer>(resource) : nullptr;
        if (loaded && !loaded->isValid())
            loaded.reset();
        found = cache.insert(resource, loaded);
    }
    return found->get();
}

} // namespace

QStringList Symbols::names() {
    ensureResources();
    QStringList result;
    for (const QString& file :
         QDir(QStringLiteral(":/symbols")).entryList({QStringLiteral("*.svg")}, QDir::Files))
        result << file.chopped(4);
    result.sort();
    return result;
}

bool Symbols::has(const QString& name) {
    return renderer(symbolPath(name)) != nullptr;
}

QImage Symbols::image(const QString& name, qreal size, const QColor& colour, qreal devicePixelRatio) {
    return tinted(symbolPath(name), size, colour, devicePixelRatio);
}

bool Symbols::paint(QPainter& painter, const QString& name, const QRectF& rect, const QColor& colour) {
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // The longer side of rect sets the square's size, and drawImage scales the square into rect,
    // so a non-square rect stretches the drawing.
    const QImage drawn = image(name, std::max(rect.width(), rect.height()), colour, ratio);
    if (drawn.isNull())
        return false;
    painter.drawImage(rect, drawn);
    return true;
}

bool Symbols::hasMark(const QString& name) {
    return renderer(markPath(name)) != nullptr;
}

QImage Symbols::markImage(const QString& name, qreal size, const QColor& colour, qreal devicePixelRatio) {
    return tinted(markPath(name), size, colour, devicePixelRatio);
}

QImage Symbols::tinted(const QString& resource, qreal size, const QColor& colour, qreal devicePixelRatio) {
    QSvgRenderer* svg = renderer(resource);
    // Rounded up to whole device pixels: 13 logical pixels at ratio 1.5 gives ceil(19.5) = 20. A
    // zero or negative size gives a null image, as an unknown resource does.
    const int pixels = static_cast<int>(std::ceil(size * devicePixelRatio));
    if (!svg || pixels <= 0)
        return {};
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    svg->render(&painter, QRectF(0, 0, pixels, pixels));
    // Keep the drawing's coverage, take the colour.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), colour);
    painter.end();
    // With the ratio set, the 20-pixel image paints at about 13.3 logical pixels, not 20.
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}

} // namespace lumetra
