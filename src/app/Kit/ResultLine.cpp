#include "app/Kit/ResultLine.h"

#include "app/Kit/Accessibility.h"
#include "app/Kit/GlassScroll.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace lumetra::ResultLine {

namespace {

// Counts the layout requests sent while it lives.
class LayoutRequests final : public QObject {
public:
    LayoutRequests() { qApp->installEventFilter(this); }
    ~LayoutRequests() override { qApp->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest)
            ++count;
        return false;
    }
};

// Nested layouts settle one level a pass: a wrapped line's new height reaches the scrolled content's, and
// the scroll area's range, only once no layout asks again. Bounded, in case a layout never settles.
constexpr int kMostLayoutPasses = 64;

void settleLayouts() {
    LayoutRequests requests;
    for (int pass = 0; pass < kMostLayoutPasses; ++pass) {
        requests.count = 0;
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (requests.count == 0)
            return;
    }
}

void bringIntoView(QWidget* line, const std::vector<QWidget*>& along) {
    std::vector<QPointer<QWidget>> shown{line};
    for (QWidget* widget : along)
        if (widget)
            shown.emplace_back(widget);
    // After this turn: a line that has just shown or changed gets its place and height only once laid out.
    QTimer::singleShot(0, line, [shown] {
        if (!shown.front() || !shown.front()->isVisible())
            return;
        settleLayouts();
        std::vector<QWidget*> visible;
        for (const QPointer<QWidget>& widget : shown)
            if (widget && widget->isVisible())
                visible.push_back(widget);
        scrollIntoView(visible);
    });
}

} // namespace

void tell(QLabel* line, const QString& text, const std::vector<QWidget*>& along) {
    line->setText(text);
    Accessibility::notice(line, text);
    if (line->isVisible())
        Accessibility::showAgain(line);
    else
        line->show();
    bringIntoView(line, along);
}

} // namespace lumetra::ResultLine
