#include "app/Kit/ViewLoop.h"
#include "app/support/RenderHarness.h"

#include <gtest/gtest.h>

#include <QApplication>

// One QApplication for every desktop test; widgets render on the offscreen platform, and animate, fade and
// wait only as far as a test steps their loop.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    lumetra::ViewLoop::install(&lumetra::RenderHarness::viewLoop());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
