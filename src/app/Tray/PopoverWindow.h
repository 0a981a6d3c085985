#pragma once

#include "app/Kit/BoundAction.h"
#include "core/Platform/Clock.h"
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace lumetra {

// The frameless popup that hosts the popover root: built afresh on each opening, dropped on close. While
// open it holds the keyboard, so the global hot key and Escape arrive here and close it.
class PopoverWindow final : public QWidget {
    Q_OBJECT
public:
    // `makeRoot` builds the popover root for one opening; `quit` is the application's quit path; `clock`
    // times the clicks outside.
    PopoverWindow(BoundAction<QWidget*()> makeRoot, BoundAction<void()> quit, bool translucent,
                  const Clock& clock);

    // Builds the root and shows the window at `frame`.
    void open(const QRect& frame);
    bool isOpen() const { return isVisible(); }
    QWidget* root() const { return m_root; }
    // The time since a click outside last closed it; none before that ever happened.
    std::optional<Seconds> sinceOutsideClick() const;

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
    const Clock& m_clock;
    std::optional<Date> m_outsideClick;
};

} // namespace lumetra
