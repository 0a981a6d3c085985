/*
 * Builds the row pieces the settings sections share: a wrapped tertiary caption whose accessible
 * name is its own text, a divider line, and a helper that sets that line between equal gaps.
 */
#include "app/Popover/SettingsRows.h"

#include "app/Kit/DividerLine.h"
#include "app/Kit/Theme.h"
#include "app/Kit/ThemedLabel.h"

#include <QLabel>
#include <QVBoxLayout>

namespace lumetra {

namespace {

constexpr double kCaptionSize = 10;
constexpr int kDividerPadding = 2;

} // namespace

namespace SettingsRows {

QLabel* caption(const QString& text, QFont::Weight weight, QWidget* parent) {
    auto* label = themedLabel(text, Theme::font(kCaptionSize, weight), Theme::textTertiary(), parent);
    label->setWordWrap(true);
    label->setAccessibleName(text);
    return label;
}

QWidget* divider(QWidget* parent) {
    return new DividerLine(parent);
}

void addDivider(QVBoxLayout* rows, QWidget* parent) {
    rows->addSpacing(kDividerPadding);
    rows->addWidget(divider(parent));
    rows->addSpacing(kDividerPadding);
}

} // namespace SettingsRows

} // namespace lumetra
