#pragma once

#include "app/Kit/BoundAction.h"
#include "core/Platform/Lifeline.h"
#include <QPointer>
#include <QWidget>

#include <functional>

namespace lumetra {

// The frameless popup that hosts the popover root: built afresh on each opening, dropped on close. While
// open it holds the keyboard, so the global hot key and Escape arrive here and close it.
class PopoverWindow final : public QWidget {
    Q_OBJECT
public:
    // `makeRoot` builds the popover root for one opening; `quit` is the application's quit path; `loop`
    // tells when the press that closed it is over.
    PopoverWindow(BoundAction<QWidget*()> makeRoot, BoundAction<void()> quit, bool translucent,
                  RunLoop& loop);

    // Builds the root and shows the window at `frame`.
    void open(const QRect& frame);
    bool isOpen() const { return isVisible(); }
    QWidget* root() const { return m_root; }
    // A press outside closed it and the loop has not turned since. A platform that hands such a press on
    // to the window under it reports a press on the tray icon as the icon's click right away: that click
    // is the one that closed it. A click that comes later is a new one, however soon.
    bool closingPressPending() const { return m_closingPress; }

signals:
    void closed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    BoundAction<QWidget*()> m_makeRoot;
    BoundAction<void()> m_quit;
    QPointer<QWidget> m_root;
    Lifeline m_lifeline;
    bool m_closingPress = false;
};

} // namespace lumetra
