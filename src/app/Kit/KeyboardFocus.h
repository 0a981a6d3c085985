#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <vector>

class QScrollArea;

namespace lumetra {

// Keyboard use of the popover's views, kept in one place for every screen and control: Tab and Shift+Tab
// go through the controls in reading order (top to bottom, left to right, as laid out now), Return and
// Enter press the focused button or open the focused picker, the focused control is scrolled into view,
// a ring in the accent colour marks it while the keyboard is in use, and the focus is never lost: when the
// focused control is rebuilt, its twin (the control with the same focus key) takes the focus over; when it
// is hidden, the control that shows at its place in its card, else the next one there; else the screen's
// first control. When a view that scrolls moves away from the focused control (a scroll key the control
// does not take, the wheel, a drag), the focus moves to a control in view, so that no key acts on a
// control out of sight; with no control in view the focus rests on the view, which shows the ring along
// its inside edge. The arrow keys move only within a group (the provider tabs, the basis row).
class KeyboardFocus final : public QObject {
    Q_OBJECT
public:
    // Manages `root` and everything it holds for as long as it lives.
    static void manage(QWidget* root);

    // Controls with one key stand for each other when one is rebuilt. Without a key a control stands for
    // the controls of its class with its accessible name or text.
    static void setKey(QWidget* control, const QString& key);
    // The ring's corners follow the control's; without this they have a small default radius.
    static void setRingRadius(QWidget* control, double radius);
    // While the focus is inside `scope` (an overlay that asks for an answer), Tab stays inside it.
    static void setScope(QWidget* scope);
    // A control hidden under the focus hands it to another inside `group` (a card) first.
    static void setGroup(QWidget* group);
    // `control` moves through its group by the arrow keys itself (a segment of a row). On any other button
    // the arrow keys do nothing: Qt would send the focus on to the next widget it knows, anywhere.
    static void setTakesArrows(QWidget* control);

    // The controls of `root` Tab reaches, in reading order.
    static std::vector<QWidget*> chain(QWidget* root);
    // Gives the focus to the first control of `root` in reading order; false when it has none.
    static bool focusFirst(QWidget* root);

    // Whether the ring shows in `root`: the keyboard was used there last (not the pointer).
    static bool ringShown(const QWidget* root);
    // The widget that paints the ring over `root`'s focused control; null when `root` is not managed.
    static QWidget* ring(const QWidget* root);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Managed;

    KeyboardFocus();
    static KeyboardFocus& instance();

    Managed* managing(const QWidget* widget);
    void focusChanged(QWidget* old, QWidget* now);
    void setRingShown(Managed& managed, bool shown);
    void placeRing(Managed& managed);
    void hidden(Managed& managed, QWidget* widget);
    void restore(QWidget* root);
    bool moveFocus(Managed& managed, QWidget* from, bool forward);
    void keepInView(Managed& managed, QScrollArea* area);

    std::vector<Managed*> m_managed;
    // While the focus moves to a control a view shows: it is not scrolled to.
    bool m_keepingInView = false;
};

} // namespace lumetra
