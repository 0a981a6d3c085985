/*
 * Shows a given root widget in a standalone window sized and styled from a PreviewWindowLayout,
 * and sends both the quit shortcut and closing the window through one quit request.
 */
#include "app/PreviewWindow.h"

#include "app/Kit/QtColour.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>

#include <cmath>

namespace lumetra {

PreviewWindow::PreviewWindow(const PreviewWindowLayout& layout, QWidget* root,
                             std::function<bool()> quitRequest)
    : QWidget(nullptr, layout.frameless ? Qt::Window | Qt::FramelessWindowHint
                                        : Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_layout(layout), m_quitRequest(std::move(quitRequest)) {
    setWindowTitle(QString::fromStdString(layout.title));
    setAttribute(Qt::WA_TranslucentBackground, !layout.opaque);
    // Width is the same for every layout, height comes from this one; both are rounded to whole
    // pixels.
    setFixedSize(int(std::lround(PreviewWindowLayout::width)), int(std::lround(layout.height)));
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(root);
    auto* quit = new QShortcut(QKeySequence::Quit, this);
    // The shortcut ignores the answer; only closeEvent acts on a refusal.
    connect(quit, &QShortcut::activated, this, [this] { m_quitRequest(); });
}

void PreviewWindow::present() {
    if (m_layout.frame) {
        move(int(std::lround(m_layout.frame->x)), int(std::lround(m_layout.frame->y)));
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect area = screen->availableGeometry();
        move(area.center() - rect().center());
    }
    show();
    raise();
    activateWindow();
}

void PreviewWindow::paintEvent(QPaintEvent*) {
    // A translucent window paints nothing here, leaving its background clear.
    if (!m_layout.opaque)
        return;
    const auto& c = PreviewWindowLayout::captureBackground;
    QPainter(this).fillRect(rect(),
                            QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.alpha)));
}

void PreviewWindow::closeEvent(QCloseEvent* event) {
    // Without a tray item the preview is the whole application: closing it quits, through the same
    // path as every other quit so that pending settings are written first.
    if (m_quitRequest())
        event->accept();
    else
        event->ignore();
}

} // namespace lumetra
