#include "app/Kit/ResultLine.h"

#include "app/Kit/Accessibility.h"
#include "app/Kit/GlassScroll.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTimer>

namespace lumetra::ResultLine {

namespace {

// Nested layouts settle one level a pass: a wrapped line's new height reaches the scrolled content's.
constexpr int kLayoutPasses = 4;

void bringIntoView(QWidget* shown) {
    // After this turn: a line that has just shown or changed gets its place and height only once laid out.
    QTimer::singleShot(0, shown, [shown = QPointer<QWidget>(shown)] {
        if (!shown || !shown->isVisible())
            return;
        for (int pass = 0; pass < kLayoutPasses; ++pass)
            QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        scrollIntoView(shown);
    });
}

} // namespace

void tell(QLabel* line, const QString& text, QWidget* along) {
    line->setText(text);
    Accessibility::notice(line, text);
    if (line->isVisible())
        Accessibility::showAgain(line);
    else
        line->show();
    bringIntoView(along && along->isAncestorOf(line) ? along : line);
}

} // namespace lumetra::ResultLine
