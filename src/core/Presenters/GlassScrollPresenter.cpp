/*
 * Works out the geometry of the custom scroll view: the thumb's size and place from the offset,
 * the offset a thumb drag reaches, and the offset that reveals a span. Each offset is kept between
 * 0 and contentHeight − viewportHeight.
 */
#include "core/Presenters/GlassScrollPresenter.h"

#include <algorithm>

namespace lumetra::GlassScrollPresenter {

std::optional<ScrollThumb> thumb(double offset, double contentHeight, double viewportHeight, bool hovering) {
    const double overflow = contentHeight - viewportHeight;
    // The negated comparisons also reject NaN heights.
    if (!(overflow > 1) || !(viewportHeight > 0))
        return std::nullopt;
    // The thumb is the viewport's share of the content, at least 30 points: a 200-point viewport
    // over 800 points of content gives 50.
    const double height = std::max(kMinimumThumbHeight, viewportHeight / contentHeight * viewportHeight);
    // Example: viewport 200 with thumb 50 gives travel 144. Offset 300 of overflow 600 then puts
    // the top at 0.5 · 144 + 3 = 75. An offset pulled past either end clamps progress to 0 or 1.
    const double travel = std::max(0.0, viewportHeight - height - 2 * kThumbInset);
    const double ratio = offset / overflow;
    const double progress = ratio > 0 ? std::min(ratio, 1.0) : 0.0;
    return ScrollThumb{hovering ? kHoveredThumbWidth : kThumbWidth, height, progress * travel + kThumbInset,
                       kThumbInset};
}

double dragOffset(double startOffset, double translationY, double contentHeight, double viewportHeight) {
    const double last = std::max(0.0, contentHeight - viewportHeight);
    return std::min(std::max(0.0, startOffset - translationY), last);
}

double revealOffset(double offset, double top, double bottom, double margin, double contentHeight,
                    double viewportHeight) {
    const double last = std::max(0.0, contentHeight - viewportHeight);
    const auto within = [last](double value) { return std::min(std::max(0.0, value), last); };
    if (top >= offset && bottom <= offset + viewportHeight)
        return offset;
    // A span taller than the viewport cannot fit, so it shows from its top.
    if (bottom - top >= viewportHeight)
        return within(top);
    // The margins give way first: the span itself always shows whole.
    const double least = bottom - viewportHeight;
    // Going down, the span's bottom lands `margin` above the view's bottom edge; otherwise its top
    // lands `margin` below the top edge. Example: offset 0, viewport 200, span 180–220, margin 8
    // gives wanted 28 and least 20, so the result is 28.
    const double wanted = bottom > offset + viewportHeight ? bottom + margin - viewportHeight : top - margin;
    return within(std::min(std::max(wanted, least), top));
}

} // namespace lumetra::GlassScrollPresenter
