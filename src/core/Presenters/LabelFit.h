#pragma once

#include <functional>

namespace lumetra {

// How a one-line label is drawn in a width it may not fill: the font size to use, and whether the text
// is still cut with an ellipsis at that size.
struct LabelFit {
    double size = 0;
    bool elided = false;

    friend bool operator==(const LabelFit&, const LabelFit&) = default;
};

namespace LabelFitPresenter {

// The smallest text the view kit draws (footnotes, badges): a label shrinks no further.
inline constexpr double kSmallestTextSize = 9;

// The largest size from `preferred` down to `smallest`, in steps of one pixel (fonts come in whole
// pixels), at which the text is no wider than `available`; at `smallest` it is elided when it still does
// not fit. `widthAt` measures the text at a size.
LabelFit fit(double available, double preferred, double smallest,
             const std::function<double(double)>& widthAt);

} // namespace LabelFitPresenter

} // namespace lumetra
