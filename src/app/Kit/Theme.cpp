/*
 * Builds theme fonts from the application font and keeps the popover height as one process-wide
 * value, which setPopoverHeight overwrites and popoverHeight reads.
 */
#include "app/Kit/Theme.h"

#include <QApplication>

#include <cmath>

namespace lumetra::Theme {

namespace {

double g_popoverHeight = Palette::kDefaultPopoverHeight;

} // namespace

QFont font(double pixelSize, QFont::Weight weight, bool tabularDigits) {
    QFont font = QApplication::font();
    if (tabularDigits)
        font.setFamilies({QString::fromLatin1(kTabularFamily)});
    // lround rounds halves away from zero, so 9.5 becomes 10; the max keeps tiny or negative sizes
    // at 1 pixel.
    font.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    font.setWeight(weight);
    return font;
}

double popoverHeight() {
    return g_popoverHeight;
}

void setPopoverHeight(double height) {
    g_popoverHeight = height;
}

} // namespace lumetra::Theme
