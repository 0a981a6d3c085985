#include "core/Presenters/KeyboardFocusPresenter.h"

#include "core/Presenters/Palette.h"

#include <algorithm>
#include <numeric>

namespace lumetra::KeyboardFocusPresenter {

Ring ring(const Box& control, double controlCornerRadius) {
    // The stroke is centred half its width outside the edge, so the band touches the control.
    const double out = kLineWidth / 2;
    return {.path = {control.x - out, control.y - out, control.width + 2 * out, control.height + 2 * out},
            .cornerRadius = std::max(0.0, controlCornerRadius) + out,
            .lineWidth = kLineWidth,
            .colour = Palette::accent};
}

std::vector<std::size_t> readingOrder(const std::vector<Box>& boxes) {
    std::vector<std::size_t> byTop(boxes.size());
    std::iota(byTop.begin(), byTop.end(), std::size_t{0});
    std::stable_sort(byTop.begin(), byTop.end(), [&](std::size_t a, std::size_t b) {
        return boxes[a].y != boxes[b].y ? boxes[a].y < boxes[b].y : boxes[a].x < boxes[b].x;
    });
    const auto middle = [&](std::size_t i) { return boxes[i].y + boxes[i].height / 2; };
    std::vector<std::size_t> order;
    order.reserve(boxes.size());
    std::size_t start = 0;
    while (start < byTop.size()) {
        const std::size_t first = byTop[start];
        double bottom = boxes[first].y + boxes[first].height;
        std::size_t end = start + 1;
        for (; end < byTop.size(); ++end) {
            const std::size_t next = byTop[end];
            const bool nextInRow = middle(next) <= bottom;
            const bool firstInNext =
                middle(first) >= boxes[next].y && middle(first) <= boxes[next].y + boxes[next].height;
            if (!nextInRow && !firstInNext)
                break;
            bottom = std::max(bottom, boxes[next].y + boxes[next].height);
        }
        std::stable_sort(byTop.begin() + std::ptrdiff_t(start), byTop.begin() + std::ptrdiff_t(end),
                         [&](std::size_t a, std::size_t b) { return boxes[a].x < boxes[b].x; });
        order.insert(order.end(), byTop.begin() + std::ptrdiff_t(start), byTop.begin() + std::ptrdiff_t(end));
        start = end;
    }
    return order;
}

std::optional<int> groupStep(GroupKey key, int current, int count) {
    if (count <= 0)
        return std::nullopt;
    int target = current;
    switch (key) {
    case GroupKey::previous:
        target = std::max(0, current - 1);
        break;
    case GroupKey::next:
        target = std::min(count - 1, current + 1);
        break;
    case GroupKey::first:
        target = 0;
        break;
    case GroupKey::last:
        target = count - 1;
        break;
    }
    if (target == current || target < 0 || target >= count)
        return std::nullopt;
    return target;
}

} // namespace lumetra::KeyboardFocusPresenter
