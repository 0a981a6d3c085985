/*
 * Checks two focus rules as pure functions over boxes given as x, y, width and height. heir
 * chooses which control takes the focus after the focused one is rebuilt, hidden or destroyed. It
 * works from a list in Tab order where each box is flagged as the lost control's twin and as part
 * of its card. keptInView decides, after a view scrolls, whether the focus stays, moves to another
 * control or rests on the view.
 */
#include "core/Presenters/KeyboardFocusPresenter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace lumetra;
namespace P = KeyboardFocusPresenter;

// A screen of a header button and two cards, in Tab order: the header's Refresh, card A's three controls
// (two stacked on the left, one lower on the right) and card B's two.
TEST(KeyboardFocusPresenter, HeirOfTheControlThatHadTheFocus) {
    const std::vector<P::Box> screen = {
        {10, 4, 24, 24},                                          // 0 Refresh
        {10, 40, 80, 20},  {10, 70, 80, 20},  {300, 100, 60, 20}, // 1-3 card A
        {10, 160, 80, 20}, {10, 190, 80, 20},                     // 4-5 card B
    };
    struct Case {
        std::string name;
        std::optional<P::Box> place;
        std::vector<std::size_t> twins;
        std::vector<std::size_t> group;
        std::optional<std::size_t> heir;
        bool noControls = false;
    };
    // Overlaps control 3 over x 300 to 360, so a hidden control here gives way to control 3.
    const P::Box snooze{290, 100, 70, 20};
    const std::vector<std::size_t> cardA = {1, 2, 3};
    // Traced: a place at y 52 to 72 overlaps control 1 by 8 px and control 2 by 2 px, so control 1
    // wins. y 62 to 68 overlaps none, so the next control below in the card, 2, takes it. Below
    // the card's last control, the previous one, 3, takes it.
    const Case cases[] = {
        {"a rebuilt control's twin, wherever it is", std::nullopt, {4}, {}, 4},
        {"the twin before a control at the place", snooze, {5}, cardA, 5},
        {"a destroyed control without a twin: the screen's first", std::nullopt, {}, cardA, 0},
        {"a hidden control: what shows at its place in its card", snooze, {}, cardA, 3},
        {"at its place, the control overlapping it most", P::Box{10, 52, 80, 20}, {}, cardA, 1},
        {"nothing at its place: the next in its card in reading order", P::Box{10, 62, 40, 6}, {}, cardA, 2},
        {"on a row with a control further right: that one", P::Box{100, 100, 80, 20}, {}, cardA, 3},
        {"a control touching its place edge to edge is not at it", P::Box{10, 90, 80, 10}, {}, cardA, 3},
        {"last in its card: the one before it there", P::Box{10, 130, 80, 20}, {}, cardA, 3},
        {"what lies at its place in another card does not count", P::Box{10, 160, 80, 20}, {}, cardA, 3},
        {"the only control of its card: the screen's first", P::Box{10, 220, 80, 20}, {}, {}, 0},
        {"no control left: none, the screen itself keeps the focus", snooze, {}, {}, std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<P::Heir> heirs;
        // Every screen box is listed in Tab order, flagged when its index is among the twins or
        // the card.
        for (std::size_t i = 0; !c.noControls && i < screen.size(); ++i)
            heirs.push_back({screen[i], std::find(c.twins.begin(), c.twins.end(), i) != c.twins.end(),
                             std::find(c.group.begin(), c.group.end(), i) != c.group.end()});
        EXPECT_EQ(P::heir(c.place, heirs), c.heir);
    }
}

// A view showing y 100 to 400 of a column of controls, in Tab order: one above it, one cut at its top, two
// wholly in it, one cut at its bottom, one below it.
TEST(KeyboardFocusPresenter, FocusKeptInTheViewThatScrolled) {
    // The view spans y 100 to 400, so control 1 (90 to 110) and control 4 (390 to 410) are each
    // cut by an edge.
    const P::Box viewport{0, 100, 400, 300};
    const std::vector<P::Box> column = {
        {10, 20, 80, 20},  {10, 90, 80, 20},  // 0 above, 1 cut at the top
        {10, 150, 80, 20}, {10, 250, 80, 20}, // 2-3 in view
        {10, 390, 80, 20}, {10, 500, 80, 20}, // 4 cut at the bottom, 5 below
    };
    using Action = P::KeptInView::Action;
    struct Case {
        std::string name;
        std::optional<P::Box> focused;
        std::vector<std::size_t> controls;
        P::KeptInView kept;
    };
    const std::vector<std::size_t> all = {0, 1, 2, 3, 4, 5};
    // A control is in view when it lies wholly inside or covers the whole view, with half a pixel
    // of slack and a nonzero height. Moving picks the last control in view when the lost one lies
    // below and the first when it lies above. While the focus rests, a control coming into view
    // takes it.
    const Case cases[] = {
        {"a control in view keeps the focus", column[3], all, {Action::keep, 0}},
        {"one flush with the view's edges is in view", P::Box{10, 100, 80, 300}, all, {Action::keep, 0}},
        {"within half a pixel of the edge is in view", P::Box{10, 99.6, 80, 20}, all, {Action::keep, 0}},
        {"one taller than the view that fills it is in view",
         P::Box{0, 50, 400, 500},
         all,
         {Action::keep, 0}},
        {"the view went up past it: the last control in view", column[5], all, {Action::move, 3}},
        {"the view went down past it: the first control in view", column[0], all, {Action::move, 2}},
        {"cut at the bottom is out of view", column[4], all, {Action::move, 3}},
        {"cut at the top is out of view", column[1], all, {Action::move, 2}},
        {"taller than the view and partly shown is out of view",
         P::Box{0, 300, 400, 500},
         all,
         {Action::move, 3}},
        {"a control of no height is never in view", P::Box{10, 200, 80, 0}, all, {Action::move, 2}},
        {"no control in view: the focus rests on the view", column[5], {0, 1, 4, 5}, {Action::rest, 0}},
        {"no control at all: it rests on the view", column[5], {}, {Action::rest, 0}},
        {"resting, a control comes into view: the first in view", std::nullopt, all, {Action::move, 2}},
        {"resting, still none in view: it stays", std::nullopt, {0, 5}, {Action::keep, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<P::Box> boxes;
        for (std::size_t i : c.controls)
            boxes.push_back(column[i]);
        // kept.index points into boxes, the chosen subset, so it is mapped back to the column only
        // for a move; keep and rest carry 0.
        P::KeptInView kept = P::keptInView(viewport, c.focused, boxes);
        // Told back as an index into the whole column.
        if (kept.action == Action::move)
            kept.index = c.controls[kept.index];
        EXPECT_EQ(kept, c.kept);
    }
}
