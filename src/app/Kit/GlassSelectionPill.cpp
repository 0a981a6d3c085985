/*
 * Paints the selected segment's glass pill with GlassPainter::paintLook and the selection-pill
 * look for its tint, inset by kShadowMargin so the shadow stays inside the widget, which takes no
 * pointer events.
 */
#include "app/Kit/GlassSelectionPill.h"

#include "app/Kit/GlassPainter.h"
#include "core/Presenters/GlassSurfacePresenter.h"

#include <QPainter>

namespace lumetra {

GlassSelectionPill::GlassSelectionPill(double cornerRadius, RgbaColour tint, QWidget* parent)
    : QWidget(parent), m_cornerRadius(cornerRadius), m_tint(tint) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void GlassSelectionPill::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF pill = QRectF(rect()).adjusted(kShadowMargin, kShadowMargin, -kShadowMargin, -kShadowMargin);
    GlassPainter::paintLook(painter, pill, m_cornerRadius, GlassSurfacePresenter::selectionPill(m_tint));
}

} // namespace lumetra
