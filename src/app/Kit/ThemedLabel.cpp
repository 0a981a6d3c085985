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
    // Marked before it has a text: a label reports its text as it is set, and Qt's reading of it would
    // be made then.
    auto* label = new KitLabel(parent);
    Accessibility::heading(label, text);
    label->setText(text);
    style(label, font, colour);
    return label;
}

QLabel* themedNotice(const QFont& font, const QColor& colour, QWidget* parent) {
    auto* label = new KitLabel(parent);
    Accessibility::notice(label, {});
    style(label, font, colour);
    label->setWordWrap(true);
    return label;
}

} // namespace lumetra
