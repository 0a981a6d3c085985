/*
 * Works out how keyboard focus is drawn and where it goes. It builds rings for a focused control
 * or view, the reading order of boxes, the control that takes over when the focused one goes,
 * where focus moves after a scroll, and arrow-key steps within a group. Every function works only
 * on its arguments: Box values and indices into the caller's vectors. heir relies on readingOrder
 * to place the gone control among its group, and keptInView relies on the half-pixel inView test.
 */
#include "core/Presenters/KeyboardFocusPresenter.h"

#include "core/Presenters/Palette.h"

#include <algorithm>
#include <numeric>

namespace lumetra::KeyboardFocusPresenter {

Ring ring(const Box& control, double controlCornerRadius) {
    // The stroke is centred half its width outside the edge, so the band touches the control.
    const double out = kLineWidth / 2;
    // Each side grows by 1 (half of kLineWidth 2), so a 100×20 control at (10,10) gets the path
    // (9,9,102,22) and the 2-wide stroke covers from its edge to 2 outside it. The radius grows by
    // the same 1 to stay concentric, and a negative control radius counts as 0.
    return {.path = {control.x - out, control.y - out, control.width + 2 * out, control.height + 2 * out},
            .cornerRadius = std::max(0.0, controlCornerRadius) + out,
            .lineWidth = kLineWidth,
            .colour = Palette::accent};
}

Ring viewRing(const Box& view, double cornerRadius) {
    const double in = kLineWidth / 2;
    // The path is inset by half the width so the stroke's outer edge lies on the view's edge.
    // Width and height clamp at 0, so a view narrower than 2 gives an empty path, and the radius
    // shrinks by 1 to stay concentric.
    return {.path = {view.x + in, view.y + in, std::max(0.0, view.width - 2 * in),
                     std::max(0.0, view.height - 2 * in)},
            .cornerRadius = std::max(0.0, cornerRadius - in),
            .lineWidth = kLineWidth,
            .colour = Palette::accent};
}

std::vector<std::size_t> readingOrder(const std::vector<Box>& boxes) {
    std::vector<std::size_t> byTop(boxes.size());
    std::iota(byTop.begin(), byTop.end(), std::size_t{0});
    // Sorting by top, then by left, makes each row start at its highest box; the sort is stable,
    // so identical boxes keep their input order.
    std::stable_sort(byTop.begin(), byTop.end(), [&](std::size_t a, std::size_t b) {
        return boxes[a].y != boxes[b].y ? boxes[a].y < boxes[b].y : boxes[a].x < boxes[b].x;
    });
    const auto middle = [&](std::size_t i) { return boxes[i].y + boxes[i].height / 2; };
    std::vector<std::size_t> order;
    order.reserve(boxes.size());
    std::size_t start = 0;
    // Rows grow from byTop[start]: a later box joins while its middle is no lower than the row's
    // lowest bottom so far, or while the first box's middle falls within it. Example: A at y 0,
    // height 20, and B at y 5, height 10 (middle 10 ≤ 20) share a row; C at y 30, height 10
    // (middle 35 > 20, and A's middle 10 lies outside 30–40) starts the next row.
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
        // Only this row's slice is re-sorted by x, so the rows themselves stay top to bottom.
        std::stable_sort(byTop.begin() + std::ptrdiff_t(start), byTop.begin() + std::ptrdiff_t(end),
                         [&](std::size_t a, std::size_t b) { return boxes[a].x < boxes[b].x; });
        order.insert(order.end(), byTop.begin() + std::ptrdiff_t(start), byTop.begin() + std::ptrdiff_t(end));
        start = end;
    }
    return order;
}

std::optional<std::size_t> heir(const std::optional<Box>& place, const std::vector<Heir>& heirs) {
    if (heirs.empty())
        return std::nullopt;
    // A twin wins outright, even when it is in another group or the place is unknown.
    for (std::size_t i = 0; i < heirs.size(); ++i)
        if (heirs[i].twin)
            return i;
    if (!place)
        return std::size_t{0};
    const auto overlap = [&](const Box& box) {
        const double width = std::min(box.x + box.width, place->x + place->width) - std::max(box.x, place->x);
        const double height =
            std::min(box.y + box.height, place->y + place->height) - std::max(box.y, place->y);
        return width > 0 && height > 0 ? width * height : 0.0;
    };
    std::vector<std::size_t> group;
    std::optional<std::size_t> atPlace;
    double most = 0;
    for (std::size_t i = 0; i < heirs.size(); ++i) {
        if (!heirs[i].sameGroup)
            continue;
        group.push_back(i);
        // The test is strictly greater, so on equal overlap the earlier control in Tab order keeps
        // the place, and a group with no overlap leaves atPlace empty.
        if (const double area = overlap(heirs[i].box); area > most) {
            most = area;
            atPlace = i;
        }
    }
    if (atPlace)
        return atPlace;
    if (group.empty())
        return std::size_t{0};
    // The group's boxes with the gone control's place last, in the order a reader meets them.
    std::vector<Box> boxes;
    for (std::size_t i : group)
        boxes.push_back(heirs[i].box);
    // The place goes last, so its index in boxes is group.size(), which is what the search below
    // looks for.
    boxes.push_back(*place);
    const auto order = readingOrder(boxes);
    const auto at = std::size_t(std::find(order.begin(), order.end(), group.size()) - order.begin());
    // The control right after the place in reading order is taken, or the one before when the
    // place reads last. The group is non-empty here, so order holds at least two entries and at -
    // 1 is valid.
    return group[order[at + 1 < order.size() ? at + 1 : at - 1]];
}

namespace {

bool inView(const Box& box, const Box& viewport) {
    const double shown =
        std::min(box.y + box.height, viewport.y + viewport.height) - std::max(box.y, viewport.y);
    // Half a pixel spare: layouts place controls at fractions once scaled.
    return box.height > 0 && shown >= std::min(box.height, viewport.height) - 0.5;
}

} // namespace

KeptInView keptInView(const Box& viewport, const std::optional<Box>& focused,
                      const std::vector<Box>& controls) {
    if (focused && inView(*focused, viewport))
        return {};
    std::vector<std::size_t> shown;
    for (std::size_t i = 0; i < controls.size(); ++i)
        if (inView(controls[i], viewport))
            shown.push_back(i);
    // With no control showing, a focused control gives way to the view (rest); when focus already
    // rests on the view it stays there (keep).
    if (shown.empty())
        return {focused ? KeptInView::Action::rest : KeptInView::Action::keep, 0};
    // A focused control whose middle is below the view's middle left at the bottom, so the last
    // shown control takes over. With focus resting on the view, below is false and the first shown
    // control takes it.
    const bool below = focused && focused->y + focused->height / 2 > viewport.y + viewport.height / 2;
    return {KeptInView::Action::move, below ? shown.back() : shown.front()};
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
    // Steps clamp at the ends instead of wrapping, so previous at 0 or next at count - 1 gives
    // none. The range check also gives none when current is outside 0 to count - 1 and the step
    // stays outside, e.g. previous from 5 with a count of 3 gives 4.
    if (target == current || target < 0 || target >= count)
        return std::nullopt;
    return target;
}

} // namespace lumetra::KeyboardFocusPresenter
