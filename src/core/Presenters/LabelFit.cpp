#include "core/Presenters/LabelFit.h"

#include <algorithm>
#include <cmath>

namespace lumetra::LabelFitPresenter {

LabelFit fit(double available, double preferred, double smallest,
             const std::function<double(double)>& widthAt) {
    // Half sizes are drawn at the next whole pixel, so the steps start there.
    const double top = std::ceil(preferred);
    const double bottom = std::ceil(std::min(smallest, preferred));
    for (double size = top; size > bottom; size -= 1)
        if (widthAt(size) <= available)
            return {size, false};
    return {bottom, widthAt(bottom) > available};
}

} // namespace lumetra::LabelFitPresenter
