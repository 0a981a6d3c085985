/*
 * Positions a measured label so that its aligned edge sits on the anchor, then appends it.
 */
#include "core/Presenters/DisplayList.h"

namespace lumetra {

void DisplayList::addText(std::string text, Font font, RgbaColour colour, Point anchor, Align align,
                          VAlign valign, Size measured, bool wraps) {
    Rect rect{anchor.x, anchor.y, measured.width, measured.height};
    // Example: trailing alignment at anchor x 100 with width 40 puts the rect at x 60.
    if (align == Align::centre)
        rect.x -= measured.width / 2;
    else if (align == Align::trailing)
        rect.x -= measured.width;
    if (valign == VAlign::centre)
        rect.y -= measured.height / 2;
    else if (valign == VAlign::bottom)
        rect.y -= measured.height;
    items.emplace_back(Text{std::move(text), font, colour, anchor, align, valign, rect, wraps});
}

} // namespace lumetra
