/*
 * A fixed-height strip filled edge to edge with Theme::divider(); its width is whatever its layout
 * gives it.
 */
#include "app/Kit/DividerLine.h"

#include "app/Kit/Theme.h"

#include <QPainter>

namespace lumetra {

DividerLine::DividerLine(QWidget* parent) : QWidget(parent) {
    setFixedHeight(int(Theme::kDividerHeight));
}

void DividerLine::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), Theme::divider());
}

} // namespace lumetra
