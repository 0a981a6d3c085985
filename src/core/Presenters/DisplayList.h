#pragma once

#include "core/Presenters/Geometry.h"
#include "core/Presenters/RgbaColour.h"

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace lumetra {

// What a drawn view paints, back to front, in its own coordinates (origin top-left, y downwards, one unit
// one logical pixel). Presenters build it; the shell's painter carries it out item by item and decides
// nothing, so the drawing is tested as data.
struct DisplayList {
    using Point = lumetra::Point;
    using Size = lumetra::Size;
    using Rect = lumetra::Rect;

    enum class Cap { butt, round };
    enum class Join { miter, round };
    struct Stroke {
        RgbaColour colour;
        double width = 1;
        Cap cap = Cap::butt;
        Join join = Join::miter;
        // Alternating on and off lengths in units of the view; empty draws a solid line.
        std::vector<double> dash;
        bool operator==(const Stroke&) const = default;
    };

    // An open polyline: straight segments through the points in order, no smoothing.
    struct StrokePath {
        std::vector<Point> points;
        Stroke stroke;
        bool operator==(const StrokePath&) const = default;
    };
    // A closed polygon filled with a linear gradient from `from` at `start` to `to` at `end` (non-zero
    // winding, antialiased).
    struct GradientFill {
        std::vector<Point> points;
        RgbaColour from;
        Point start;
        RgbaColour to;
        Point end;
        bool operator==(const GradientFill&) const = default;
    };
    // The ellipse inside `rect`, filled, then stroked when a stroke is given.
    struct Ellipse {
        Rect rect;
        RgbaColour fill;
        std::optional<Stroke> stroke;
        bool operator==(const Ellipse&) const = default;
    };
    struct RoundedRect {
        Rect rect;
        double radius = 0;
        RgbaColour fill;
        bool operator==(const RoundedRect&) const = default;
    };

    enum class Weight { regular, medium, semibold };
    struct Font {
        double size = 12;
        Weight weight = Weight::regular;
        bool operator==(const Font&) const = default;
    };
    enum class Align { leading, centre, trailing };
    enum class VAlign { top, centre, bottom };
    // One label. `anchor` is the point its `align`/`valign` corner or edge sits on; `rect` is where that puts
    // the measured text, and the painter draws the text from the rect's top-left corner, wrapping at the
    // rect's width when it was measured within a box.
    struct Text {
        std::string text;
        Font font;
        RgbaColour colour;
        Point anchor;
        Align align = Align::leading;
        VAlign valign = VAlign::top;
        Rect rect;
        bool wraps = false;
        bool operator==(const Text&) const = default;
    };

    using Item = std::variant<StrokePath, GradientFill, Ellipse, RoundedRect, Text>;

    // The size a text takes in `font`, wrapped within `box` when one is given. The shell measures with its
    // text system; tests pass a simple rule.
    using MeasureText =
        std::function<Size(const std::string& text, const Font& font, const std::optional<Size>& box)>;

    std::vector<Item> items;

    // Places a label measured to `measured` (within a box when `wraps`) at its anchor and appends it.
    void addText(std::string text, Font font, RgbaColour colour, Point anchor, Align align, VAlign valign,
                 Size measured, bool wraps = false);

    bool operator==(const DisplayList&) const = default;
};

} // namespace lumetra
