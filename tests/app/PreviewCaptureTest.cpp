#include "ChildApp.h"
#include "app/support/Xvfb.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QStandardPaths>

#include <optional>

using lumetra::testing::ChildApp;
using lumetra::testing::litArea;
using lumetra::testing::Xvfb;

namespace {

// The preview window, captured at 900 pixels high, in a copy of the program on its own 1280 x 1024
// Xvfb screen.
class PreviewCapture : public ::testing::Test {
protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
            GTEST_SKIP() << "Xvfb is not installed";
        m_server.emplace(1280, 1024);
        ASSERT_FALSE(m_server->display().isEmpty()) << "Xvfb did not start";
        m_app.environment().insert(QStringLiteral("DISPLAY"), m_server->display());
    }
    std::shared_ptr<QProcess> startPreview(QStringList more = {}) {
        return m_app.start(QStringList{QStringLiteral("--preview")} << more << QStringLiteral("--capture")
                                                                    << QStringLiteral("--capture-height")
                                                                    << QStringLiteral("900"));
    }
    Xvfb& server() { return *m_server; }
    QProcessEnvironment& environment() { return m_app.environment(); }

    // 460 x 900 in the middle of the screen.
    const QRect m_window{410, 62, 460, 900};

private:
    std::optional<Xvfb> m_server;
    ChildApp m_app{QStringLiteral("xcb")};
};

} // namespace

TEST_F(PreviewCapture, IsAFramelessDarkWindowCentredOnTheScreen) {
    auto preview = startPreview();

    QImage shot;
    const QRect expected = m_window;
    ChildApp::waitFor([&] {
        shot = server().grab();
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

TEST_F(PreviewCapture, DemoModeShowsTheQuotaCards) {
    // Springs run on the child's own clock, which this test cannot step: with reduced motion the bars
    // stand at their values as soon as they are shown, so the settled frame is the first one that has
    // the cards and stays the same.
    environment().insert(QStringLiteral("LUMETRA_REDUCE_MOTION"), QStringLiteral("1"));
    auto preview = startPreview({QStringLiteral("--demo")});

    // The Codex and Claude cards' bars, each in its provider's tint, inside the window.
    const QRect window = m_window;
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
    // Published: both cards' bars are there. Settled: the next grab shows exactly the same picture.
    QImage shot;
    QImage previous;
    const bool shown = ChildApp::waitFor([&] {
        shot = server().grab();
        const bool cards = !shot.isNull() && litArea(shot) == window && hasTint(shot, 97, 191, 255) &&
                           hasTint(shot, 246, 161, 125);
        const bool settled = cards && shot == previous;
        previous = cards ? shot : QImage();
        return settled;
    });
    shot.save(QStringLiteral(LUMETRA_RENDER_DIR "/preview-demo-cards.png"));
    EXPECT_TRUE(shown) << "no Codex and Claude bars in the preview window";
    EXPECT_EQ(preview->state(), QProcess::Running);
}
