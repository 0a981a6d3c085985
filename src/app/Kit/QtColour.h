/*
 * Converts a presenter's RgbaColour to a QColor from its red, green, blue and alpha components.
 */
#pragma once

#include "core/Presenters/RgbaColour.h"

#include <QColor>

namespace lumetra {

// A presenter's colour for painting.
inline QColor qColour(const RgbaColour& colour) {
    return QColor::fromRgbF(static_cast<float>(colour.red), static_cast<float>(colour.green),
                            static_cast<float>(colour.blue), static_cast<float>(colour.alpha));
}

} // namespace lumetra
