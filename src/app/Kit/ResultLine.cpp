#include "app/Kit/ResultLine.h"

#include "app/Kit/Accessibility.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>

namespace lumetra::ResultLine {

namespace {

// Room left between the line and the edge of the view it is scrolled into.
constexpr int kViewMargin = 8;

void bringIntoView(QLabel* line) {
    // After this turn: the line that has just shown gets its place and height only once laid out.
    QTimer::singleShot(0, line, [line = QPointer<QLabel>(line)] {
        if (!line || !line->isVisible())
            return;
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        for (QWidget* widget = line->parentWidget(); widget; widget = widget->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(widget))
                if (area->widget() && area->widget()->isAncestorOf(line)) {
                    area->ensureWidgetVisible(line, 0, kViewMargin);
                    return;
                }
    });
}

} // namespace

void mark(QLabel* line) {
    Accessibility::notice(line, line->text());
}

void tell(QLabel* line, const QString& text) {
    line->setText(text);
    Accessibility::notice(line, text);
    if (line->isVisible())
        Accessibility::showAgain(line);
    else
        line->show();
    bringIntoView(line);
}

} // namespace lumetra::ResultLine
