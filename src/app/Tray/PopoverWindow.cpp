#include "app/Tray/PopoverWindow.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace lumetra {

PopoverWindow::PopoverWindow(BoundAction<QWidget*()> makeRoot, BoundAction<void()> quit, bool translucent,
                             RunLoop& loop)
    : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint), m_makeRoot(std::move(makeRoot)),
      m_quit(std::move(quit)), m_lifeline(loop) {
    setWindowTitle(QStringLiteral("Lumetra"));
    setAttribute(Qt::WA_TranslucentBackground, translucent);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
}

void PopoverWindow::open(const QRect& frame) {
    m_closingPress = false;
    if (!m_root) {
        m_root = m_makeRoot();
        layout()->addWidget(m_root);
    }
    // The frame is lower than the view's own height where the work area is: the view takes the frame's
    // height and its screens scroll.
    m_root->setFixedHeight(frame.height());
    setGeometry(frame);
    setFixedSize(frame.size());
    show();
    raise();
    activateWindow();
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
    // A popup sees the press that closes it. On X11 it holds the pointer, so the tray host never sees
    // that press and no click of the icon follows it; where a platform hands the press on, the icon's
    // click comes before the loop turns.
    if (!rect().contains(event->position().toPoint())) {
        m_closingPress = true;
        m_lifeline.handle().post([this] { m_closingPress = false; });
    }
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
