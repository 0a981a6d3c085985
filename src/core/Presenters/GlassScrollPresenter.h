#pragma once

#include <optional>

namespace lumetra {

// The scroll thumb's place inside the container, in points: `top` from the container's top edge, the
// thumb's right edge `trailingInset` from the container's right edge.
struct ScrollThumb {
    double width = 0;
    double height = 0;
    double top = 0;
    double trailingInset = 0;

    friend bool operator==(const ScrollThumb&, const ScrollThumb&) = default;
};

namespace GlassScrollPresenter {

inline constexpr double kThumbWidth = 7;
inline constexpr double kHoveredThumbWidth = 9;
inline constexpr double kMinimumThumbHeight = 30;
inline constexpr double kThumbInset = 3;

// No thumb unless the content overflows the viewport by more than a point. `offset` may lie outside the
// scrollable range (pulled past an end); the thumb then rests at that end.
std::optional<ScrollThumb> thumb(double offset, double contentHeight, double viewportHeight, bool hovering);

// The offset a drag reaches: the offset at its start less the pointer's downward travel, kept between 0
// and the last position (0 when the content fits).
double dragOffset(double startOffset, double translationY, double contentHeight, double viewportHeight);

// Room left between a span scrolled into view and the edge of the view.
inline constexpr double kRevealMargin = 8;

// The offset that brings the span from `top` to `bottom` of the content (a control, or a result line with
// the controls that come with it) wholly into view with `margin` of room above and below it where the
// content has it: unchanged when all of it shows already, else the least move that shows it. A span taller
// than the viewport shows from its top. Kept between 0 and the last position.
double revealOffset(double offset, double top, double bottom, double margin, double contentHeight,
                    double viewportHeight);

} // namespace GlassScrollPresenter

} // namespace lumetra
