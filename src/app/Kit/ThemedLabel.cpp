#include "app/Kit/ThemedLabel.h"

#include "app/Kit/Accessibility.h"

#include <QPalette>

namespace lumetra {

namespace {

void style(QLabel* label, const QFont& font, const QColor& colour) {
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->setAutoFillBackground(false);
    label->setTextFormat(Qt::PlainText);
}

} // namespace

QLabel* themedLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    style(label, font, colour);
    return label;
}

QLabel* themedHeading(const QString& text, const QFont& font, const QColor& colour, QWidget* parent) {
    auto* label = new KitLabel(text, parent);
    style(label, font, colour);
    Accessibility::heading(label, text);
    return label;
}

} // namespace lumetra
