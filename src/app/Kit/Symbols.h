#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;

namespace lumetra {

// Our own drawings for the system images the views name ("checkmark", "chevron.left", …) and for the
// provider marks, compiled into the application. Each is drawn in one flat colour, so that it reads the
// same on every desktop whatever its icon theme.
class Symbols {
public:
    // Every symbol name we draw, sorted.
    static QStringList names();
    static bool has(const QString& name);
    // The symbol in `colour`, fitted into a square of `size` logical pixels; a null image for an unknown
    // name.
    static QImage image(const QString& name, qreal size, const QColor& colour, qreal devicePixelRatio);
    // The same drawn straight into `rect`; false for an unknown name.
    static bool paint(QPainter& painter, const QString& name, const QRectF& rect, const QColor& colour);

    // A provider's brand mark ("codex", …) in the same way.
    static bool hasMark(const QString& name);
    static QImage markImage(const QString& name, qreal size, const QColor& colour, qreal devicePixelRatio);

    // Any of our drawings by resource path, tinted.
    static QImage tinted(const QString& resource, qreal size, const QColor& colour, qreal devicePixelRatio);
};

} // namespace lumetra
