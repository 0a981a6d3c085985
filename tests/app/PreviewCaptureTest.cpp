#include "ChildApp.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QStandardPaths>

#include <xcb/xcb.h>

#include <cstdlib>

using lumetra::testing::ChildApp;

namespace {

// A private X server for one test; its root window stays black (-br) so a window stands out.
class Xvfb {
public:
    Xvfb(int width, int height) {
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(QStringLiteral("Xvfb"),
                        {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                         QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(width).arg(height),
                         QStringLiteral("-br"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (m_process.waitForStarted() && m_process.waitForReadyRead(10000))
            m_display = QStringLiteral(":") + QString::fromLatin1(m_process.readLine().trimmed());
    }
    ~Xvfb() {
        m_process.terminate();
        m_process.waitForFinished();
    }
    const QString& display() const { return m_display; }

    // The whole screen as it is now.
    QImage grab() const {
        QImage image;
        xcb_connection_t* connection = xcb_connect(m_display.toLatin1().constData(), nullptr);
        if (xcb_connection_has_error(connection) == 0) {
            xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
            auto cookie = xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0,
                                        screen->width_in_pixels, screen->height_in_pixels, ~0u);
            if (auto* reply = xcb_get_image_reply(connection, cookie, nullptr)) {
                // Depth 24 comes as 32-bit BGRX words, the layout of QImage::Format_RGB32 here.
                QImage shot(xcb_get_image_data(reply), screen->width_in_pixels, screen->height_in_pixels,
                            QImage::Format_RGB32);
                image = shot.copy();
                std::free(reply);
            }
        }
        xcb_disconnect(connection);
        return image;
    }

private:
    QProcess m_process;
    QString m_display;
};

// The smallest rectangle holding every pixel that is not black.
QRect litArea(const QImage& image) {
    QRect area;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((line[x] & 0xffffff) != 0)
                area |= QRect(x, y, 1, 1);
    }
    return area;
}

} // namespace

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
