/*
 * Small builders the settings sections share: wrapped captions and texts, hidden result lines,
 * left-aligned button rows and padded dividers. Wrapped labels take their text as their accessible
 * name too. setText keeps the two in step on later changes.
 */
#include "app/Settings/SettingsRows.h"

#include "app/Kit/DividerLine.h"
#include "app/Kit/Theme.h"
#include "app/Kit/ThemedLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace lumetra {

namespace {

constexpr double kCaptionSize = 10;
constexpr int kDividerPadding = 2;

QLabel* wrapped(const QString& text, const QFont& font, const QColor& colour, QWidget* parent) {
    auto* label = themedLabel(text, font, colour, parent);
    label->setWordWrap(true);
    label->setAccessibleName(text);
    return label;
}

} // namespace

namespace SettingsRows {

QLabel* caption(const QString& text, QFont::Weight weight, QWidget* parent) {
    return wrapped(text, Theme::font(kCaptionSize, weight), Theme::textTertiary(), parent);
}

QLabel* wrappedText(const QString& text, double size, const QColor& colour, QWidget* parent) {
    return wrapped(text, Theme::font(size), colour, parent);
}

// Created hidden, so a section shows the line only once it has a result to report.
QLabel* resultLine(double size, const QColor& colour, QWidget* parent) {
    auto* line = themedNotice(Theme::font(size), colour, parent);
    line->hide();
    return line;
}

void setText(QLabel* label, const QString& text) {
    label->setText(text);
    label->setAccessibleName(text);
}

QWidget* buttonRow(QWidget* button, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // Moves the button into the new row; the stretch after it keeps the button at the left, at its
    // natural width.
    button->setParent(row);
    layout->addWidget(button);
    layout->addStretch(1);
    return row;
}

QWidget* divider(QWidget* parent) {
    return new DividerLine(parent);
}

// Puts a few pixels of space on each side of the divider line.
void addDivider(QVBoxLayout* rows, QWidget* parent) {
    rows->addSpacing(kDividerPadding);
    rows->addWidget(divider(parent));
    rows->addSpacing(kDividerPadding);
}

} // namespace SettingsRows

} // namespace lumetra
