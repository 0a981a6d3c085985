#include "app/Kit/SmallButton.h"

#include "app/Kit/Theme.h"

namespace lumetra {

namespace {

FramedButton::Look smallLook() {
    return {.fontSize = 11,
            .weight = QFont::Medium,
            .horizontalPadding = 10,
            .verticalPadding = 5,
            .cornerRadius = 7,
            .width = QSizePolicy::Fixed};
}

QColor plate() {
    QColor fill(Qt::white);
    fill.setAlphaF(0.06);
    return fill;
}

} // namespace

SmallButton::SmallButton(const QString& title, QWidget* parent)
    : FramedButton(title, plate(), Theme::stroke(), smallLook(), parent) {
    // Reached by Tab, not taken by a click, so the focus border marks only where the keyboard is.
    setFocusPolicy(Qt::TabFocus);
}

} // namespace lumetra
