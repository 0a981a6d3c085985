#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

#include <QWidget>

namespace lumetra {

class QuickHelpState;
class QuickHelpBubble;

// A small help bubble that shows after the pointer rests on `target` for a moment, at the target's
// leading edge moved `xOffset` to the side. It is our own overlay inside the window (so screenshots show
// it), above the window's other content, and takes no clicks.
class QuickHelp : public QObject {
    Q_OBJECT
public:
    QuickHelp(QWidget* target, QString text, double xOffset = 0);
    ~QuickHelp() override;

    // What the pointer does, as the target's enter and leave events report it.
    void hoverChanged(bool inside);
    bool shown() const;
    // Shows the bubble at once, without the wait or the fade; for rendered frames.
    void showNow();
    QWidget* bubble() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply(bool animated);
    void place();

    QWidget* m_target;
    double m_xOffset;
    std::unique_ptr<QuickHelpState> m_state;
    // Owned by the window, which may delete it before the target goes.
    QPointer<QuickHelpBubble> m_bubble;
};

} // namespace lumetra
