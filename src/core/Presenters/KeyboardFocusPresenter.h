#pragma once

#include "core/Presenters/RgbaColour.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace lumetra::KeyboardFocusPresenter {

// A control's rectangle in its container's coordinates.
struct Box {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    bool operator==(const Box&) const = default;
};

// The ring around the control that has the keyboard focus: a band of `lineWidth` in the accent colour
// that starts at the control's edge and lies outside it, its corners following the control's.
inline constexpr double kLineWidth = 2;
// Corners of controls that give none (text buttons, check boxes).
inline constexpr double kDefaultCornerRadius = 4;

struct Ring {
    // The stroke's centre line.
    Box path;
    double cornerRadius = 0;
    double lineWidth = kLineWidth;
    RgbaColour colour;

    bool operator==(const Ring&) const = default;
};

Ring ring(const Box& control, double controlCornerRadius);

// The ring of a view that holds the focus itself (a scrolled view the focus rests on while it shows no
// control): the same band along the inside of its edge, as a view often reaches its window's edges, where
// a band outside it would not show.
Ring viewRing(const Box& view, double cornerRadius);

// The order a reader meets `boxes` in: rows from top to bottom, left to right within a row. A box joins a
// row when its vertical middle lies within the row's height so far, or the row's first box's middle lies
// within it, so that controls of different heights centred on one line read as one row.
std::vector<std::size_t> readingOrder(const std::vector<Box>& boxes);

// A control that could take the focus over from the one that had it and went (destroyed or hidden).
struct Heir {
    // In the coordinates the gone control's place is given in.
    Box box;
    // It has the gone control's focus key: the same control, rebuilt.
    bool twin = false;
    // It lies in the card (or group) that held the gone control.
    bool sameGroup = false;
};

// Which of `heirs` (the screen's controls in Tab order) takes the focus over from the control that had it
// and went, so that the focus is never on nothing: its twin; else, within its card, the control that shows
// at its place (overlapping it most), else the next one after its place in reading order, else the last
// one before it; else the screen's first control. None when the screen has no control left. `place` is
// where the gone control was; unknown once it is destroyed, and then only a twin or the first control
// takes over.
std::optional<std::size_t> heir(const std::optional<Box>& place, const std::vector<Heir>& heirs);

// Where the focus goes once a view has scrolled (by a key the focused control does not take, the wheel or
// a drag), so that no key acts on a control out of sight: it stays on a control that is in view; it moves
// from one out of view to a control in view, the last one when the view went up past it (so it went below),
// else the first; with no control in view it rests on the view itself, where keys only scroll, and moves
// to the first control that comes into view. A control is in view when all of its height shows, or all of
// the view's height when it is the taller.
struct KeptInView {
    enum class Action { keep, move, rest };
    Action action = Action::keep;
    // Of the control to move to.
    std::size_t index = 0;

    bool operator==(const KeptInView&) const = default;
};

// `viewport` and the boxes in one coordinate space; `focused` none while the focus rests on the view;
// `controls` the view's controls in Tab order.
KeptInView keptInView(const Box& viewport, const std::optional<Box>& focused,
                      const std::vector<Box>& controls);

// The keys that move the selection within a group (the provider tabs, the forecast basis).
enum class GroupKey { previous, next, first, last };

// The item a key selects in a group of `count` from `current`; none when it stays (the ends do not wrap).
// A control that is no member of a group is a group of one: an arrow key leaves the focus on it, never
// sending it to another part of the screen.
std::optional<int> groupStep(GroupKey key, int current, int count);

} // namespace lumetra::KeyboardFocusPresenter
