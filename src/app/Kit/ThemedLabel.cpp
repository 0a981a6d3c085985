#include "app/Kit/ThemedLabel.h"

#include <QPalette>

namespace lumetra {

QLabel* themedLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->setAutoFillBackground(false);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace lumetra
