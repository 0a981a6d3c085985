#pragma once

#include "app/Popover/PopoverView.h"

#include <QApplication>
#include <QImage>

// What the desktop-view benchmarks share: one offscreen application and a full paint of the popover.
namespace lumetra::ViewBench {

inline QApplication& application() {
    static int argc = 1;
    static char name[] = "lumetra_view_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

// Shows the popover if needed, lets layout run and paints every pixel of it.
inline void paint(PopoverView& popover, QImage& target) {
    if (!popover.isVisible())
        popover.show();
    QApplication::processEvents();
    popover.render(&target);
}

} // namespace lumetra::ViewBench
