#pragma once

#include "core/Presenters/DisplayList.h"

#include <QFont>

#include <optional>
#include <string>

class QPainter;

namespace lumetra::DisplayListPainter {

// Carries out a presenter's display list with QPainter, item by item, back to front. It decides nothing:
// every position, colour and text is the list's.

// The kit's font for a list's font.
QFont font(const DisplayList::Font& font);

// The size `text` takes in `font`, wrapped within `box` when one is given; what presenters measure with,
// so that the painted text fills exactly the rectangle they placed.
DisplayList::Size measure(const std::string& text, const DisplayList::Font& font,
                          const std::optional<DisplayList::Size>& box);

void paint(QPainter& painter, const DisplayList& list);

} // namespace lumetra::DisplayListPainter
