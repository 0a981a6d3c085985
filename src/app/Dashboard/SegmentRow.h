#pragma once

#include "app/Kit/BoundAction.h"
#include "app/Kit/PressableButton.h"
#include "core/Presenters/LabelFit.h"
#include "core/Presenters/RgbaColour.h"

#include <QAccessible>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lumetra {

class FadeAnimator;
class GlassSelectionPill;
class SegmentButton;
class SpringAnimator;

// A row of equal segments on a glass surface, the selected one on a glass pill that slides to the next
// selection: the forecast basis control and the forecast card's provider tabs. Each segment is a pressable
// button a screen reader reads with the given role (radio button or page tab), the selected one marked.
// The row is one Tab stop, its selected segment; the arrow keys (and Home, End) select another and take
// the focus with them.
class SegmentRow : public QWidget {
    Q_OBJECT
public:
    struct Style {
        double cornerRadius = 12;
        double labelSize = 11;
        double verticalPadding = 6;
        double padding = 3;
        double spacing = 2;
        double pillCornerRadius = 8;
        double pressedScale = 0.96;
        double pillResponse = 0.22;
        double pillDamping = 0.8;
        QAccessible::Role role = QAccessible::RadioButton;
        // Seconds the wash behind an unselected label takes to come and go, easing out; 0: at once.
        double fillFade = 0;
        // Room kept clear at each side of a label, so that it never meets the pill's rounded ends.
        double labelInset = 2;
    };
    struct Segment {
        std::string label;
        std::string help; // hover help and screen-reader hint; empty: none
        RgbaColour textColour;
        bool selected = false;
        std::optional<RgbaColour> fill; // behind an unselected label, such as the hover wash

        bool operator==(const Segment&) const = default;
    };
    struct Actions {
        BoundAction<void(int)> pressed;
        // The pointer entered (true) or left (false) segment `index`.
        BoundAction<void(int, bool)> hovered;
    };

    SegmentRow(Style style, Actions actions, QWidget* parent = nullptr);
    ~SegmentRow() override;

    // Same count: updated in place and the pill slides; another count builds the segments afresh.
    void setSegments(std::vector<Segment> segments);
    const std::vector<Segment>& segments() const { return m_segments; }
    SegmentButton* button(int index) const;
    // The size segment `index`'s label is drawn at in its width, and whether it is still elided there.
    LabelFit labelFit(int index) const;
    // Ends the pill's slide and the presses at their targets; for rendered frames.
    void settle();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Selects the segment a navigation key leads to from `from`; false for keys that are not the group's.
    bool step(SegmentButton* from, int key);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeSegments();
    void placePill();
    void placeFocus();
    QRect segmentRect(int index) const;
    std::optional<int> selectedIndex() const;

    Style m_style;
    Actions m_actions;
    std::vector<Segment> m_segments;
    std::vector<SegmentButton*> m_buttons;
    // Per segment: how strongly its wash shows (0 to 1), and the colour it shows at full strength.
    std::vector<FadeAnimator*> m_washes;
    std::vector<RgbaColour> m_washColours;
    GlassSelectionPill* m_pill;
    // The pill's position as a fractional segment index.
    SpringAnimator* m_pillAt;
    bool m_pillPlaced = false;
};

// One segment: a pressable button whose label the row paints. Screen readers read it with the row's role,
// named by its label, its help as the hint, checked and selected while it is the selected segment.
class SegmentButton : public PressableButton {
    Q_OBJECT
public:
    SegmentButton(double pressedScale, QAccessible::Role role, QWidget* parent);

    QAccessible::Role role() const { return m_role; }
    bool isSelectedSegment() const { return m_selected; }
    void setSelectedSegment(bool selected);
    std::function<void(bool)> onHover;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QAccessible::Role m_role;
    bool m_selected = false;
};

} // namespace lumetra
