#pragma once

#include "core/Presenters/GlassSurfacePresenter.h"
#include "core/Presenters/UsageBarPresenter.h"

#include <QPainterPath>
#include <QRectF>

class QPainter;

namespace lumetra::GlassPainter {

// A rounded rectangle; a radius of half the height or more gives a capsule.
QPainterPath roundedRect(const QRectF& rect, double radius);

// Paints the look's shadow, then its layers back to front, in a rounded rectangle. Inner strokes lie
// wholly inside the shape.
void paintLook(QPainter& painter, const QRectF& rect, double radius, const GlassLook& look);

// A soft shadow of `shape`: the shape in the shadow's colour, blurred by `radius` and moved by the offset.
void paintShadow(QPainter& painter, const QPainterPath& shape, const GlassShadow& shadow);

// A linear gradient over `rect`, top to bottom or leading to trailing edge, reaching `to` at `end`.
QBrush gradientBrush(const QRectF& rect, RgbaColour from, RgbaColour to, bool vertical, double end = 1);

} // namespace lumetra::GlassPainter
