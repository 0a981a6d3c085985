#include "app/Tray/PopoverWindow.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace lumetra {

PopoverWindow::PopoverWindow(BoundAction<QWidget*()> makeRoot, BoundAction<void()> quit, bool translucent,
                             const Clock& clock)
    : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint), m_makeRoot(std::move(makeRoot)),
      m_quit(std::move(quit)), m_clock(clock) {
    setWindowTitle(QStringLiteral("Lumetra"));
    setAttribute(Qt::WA_TranslucentBackground, translucent);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
}

void PopoverWindow::open(const QRect& frame) {
    // The guard against the closing click is for the close that comes next, not one before this opening.
    m_outsideClick.reset();
    if (!m_root) {
        m_root = m_makeRoot();
        layout()->addWidget(m_root);
    }
    setGeometry(frame);
    setFixedSize(frame.size());
    show();
    raise();
    activateWindow();
}

std::optional<Seconds> PopoverWindow::sinceOutsideClick() const {
    if (!m_outsideClick)
        return std::nullopt;
    return Seconds(secondsBetween(*m_outsideClick, m_clock.now()));
}

void PopoverWindow::keyPressEvent(QKeyEvent* event) {
    const auto mods =
        event->modifiers() & (Qt::AltModifier | Qt::MetaModifier | Qt::ControlModifier | Qt::ShiftModifier);
    if (event->key() == Qt::Key_Escape ||
        (event->key() == Qt::Key_G && mods == (Qt::AltModifier | Qt::MetaModifier))) {
        close();
        return;
    }
    if (event->matches(QKeySequence::Quit)) {
        m_quit();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PopoverWindow::mousePressEvent(QMouseEvent* event) {
    // A popup sees the press that closes it; when that press was on the tray icon, the icon's click
    // follows and must not open it again.
    if (!rect().contains(event->position().toPoint()))
        m_outsideClick = m_clock.now();
    QWidget::mousePressEvent(event);
}

void PopoverWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Each opening builds a fresh root, which starts again on the screen it should.
    if (m_root)
        m_root->deleteLater();
    m_root = nullptr;
    emit closed();
}

} // namespace lumetra
