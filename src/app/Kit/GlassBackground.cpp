#include "app/Kit/GlassBackground.h"

#include "app/Kit/GlassPainter.h"

#include <QPainter>

namespace lumetra {

GlassBackground::GlassBackground(GlassBackgroundModel model, QWidget* parent)
    : QWidget(parent), m_model(model) {
    setAttribute(Qt::WA_NoSystemBackground);
}

void GlassBackground::prepareWindow(QWidget* window, const GlassBackgroundModel& model) {
    window->setAttribute(Qt::WA_TranslucentBackground, model.translucent);
    window->setAttribute(Qt::WA_NoSystemBackground, model.translucent);
    window->setAutoFillBackground(false);
}

void GlassBackground::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF bounds(rect());
    // Source, not over: a translucent window gets exactly this alpha, not a blend with old pixels.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(bounds, GlassPainter::gradientBrush(bounds, m_model.top, m_model.bottom, true));
}

} // namespace lumetra
