#include "ChildApp.h"
#include "app/support/Xvfb.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QStandardPaths>

using lumetra::testing::ChildApp;
using lumetra::testing::litArea;
using lumetra::testing::Xvfb;

TEST(PreviewCapture, IsAFramelessDarkWindowCentredOnTheScreen) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";
    Xvfb server(1280, 1024);
    ASSERT_FALSE(server.display().isEmpty()) << "Xvfb did not start";
    ChildApp app(QStringLiteral("xcb"));
    app.environment().insert(QStringLiteral("DISPLAY"), server.display());
    auto preview = app.start({QStringLiteral("--preview"), QStringLiteral("--capture"),
                              QStringLiteral("--capture-height"), QStringLiteral("900")});

    QImage shot;
    const QRect expected(410, 62, 460, 900);
    ChildApp::waitFor([&] {
        shot = server.grab();
        return litArea(shot) == expected;
    });
    shot.save(QStringLiteral(LUMETRA_RENDER_DIR "/preview-capture-900.png"));
    ASSERT_EQ(litArea(shot), expected) << "no window, or not 460 x 900 in the middle of 1280 x 1024";
    // The popover root on the opaque dark capture gradient everywhere, edges included: no title bar, no
    // border, nothing of the black screen showing through.
    for (QPoint at : {expected.topLeft(), expected.center(), expected.bottomRight(), QPoint(640, 70)}) {
        QColor colour(shot.pixel(at));
        EXPECT_TRUE(colour.red() >= 8 && colour.red() <= 40 && colour.blue() > colour.red() &&
                    colour.blue() <= 50)
            << at.x() << "," << at.y() << " " << colour.name().toStdString();
    }
    EXPECT_EQ(preview->state(), QProcess::Running);
}

TEST(PreviewCapture, DemoModeShowsTheQuotaCards) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";
    Xvfb server(1280, 1024);
    ASSERT_FALSE(server.display().isEmpty()) << "Xvfb did not start";
    ChildApp app(QStringLiteral("xcb"));
    app.environment().insert(QStringLiteral("DISPLAY"), server.display());
    auto preview =
        app.start({QStringLiteral("--preview"), QStringLiteral("--demo"), QStringLiteral("--capture"),
                   QStringLiteral("--capture-height"), QStringLiteral("900")});

    // The Codex and Claude cards' bars, each in its provider's tint, inside the window.
    const QRect window(410, 62, 460, 900);
    const auto near = [](QRgb pixel, int red, int green, int blue) {
        return std::abs(qRed(pixel) - red) <= 6 && std::abs(qGreen(pixel) - green) <= 6 &&
               std::abs(qBlue(pixel) - blue) <= 6;
    };
    const auto hasTint = [&](const QImage& shot, int red, int green, int blue) {
        for (int y = window.top(); y <= window.bottom(); ++y)
            for (int x = window.left(); x <= window.right(); ++x)
                if (near(shot.pixel(x, y), red, green, blue))
                    return true;
        return false;
    };
    QImage shot;
    const bool shown = ChildApp::waitFor([&] {
        shot = server.grab();
        return !shot.isNull() && litArea(shot) == window && hasTint(shot, 97, 191, 255) &&
               hasTint(shot, 246, 161, 125);
    });
    shot.save(QStringLiteral(LUMETRA_RENDER_DIR "/preview-demo-cards.png"));
    EXPECT_TRUE(shown) << "no Codex and Claude bars in the preview window";
    EXPECT_EQ(preview->state(), QProcess::Running);
}
