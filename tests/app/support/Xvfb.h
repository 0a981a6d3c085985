#pragma once

#include <cstring>

#include <QImage>
#include <QProcess>
#include <QRect>
#include <QString>

#include <xcb/xcb.h>

#include <cstdlib>

namespace lumetra::testing {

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

    // Whether some client owns the selection `name` (a tray manager owns "_NET_SYSTEM_TRAY_S0").
    bool selectionOwned(const char* name) const {
        bool owned = false;
        xcb_connection_t* connection = xcb_connect(m_display.toLatin1().constData(), nullptr);
        if (xcb_connection_has_error(connection) == 0) {
            auto atomCookie = xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name);
            if (auto* atom = xcb_intern_atom_reply(connection, atomCookie, nullptr)) {
                auto ownerCookie = xcb_get_selection_owner(connection, atom->atom);
                if (auto* owner = xcb_get_selection_owner_reply(connection, ownerCookie, nullptr)) {
                    owned = owner->owner != XCB_NONE;
                    std::free(owner);
                }
                std::free(atom);
            }
        }
        xcb_disconnect(connection);
        return owned;
    }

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

// The smallest rectangle within `region` (the whole image when empty) holding every pixel that is not
// black.
inline QRect litArea(const QImage& image, QRect region = {}) {
    if (region.isEmpty())
        region = image.rect();
    region &= image.rect();
    QRect area;
    for (int y = region.top(); y <= region.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = region.left(); x <= region.right(); ++x)
            if ((line[x] & 0xffffff) != 0)
                area |= QRect(x, y, 1, 1);
    }
    return area;
}

} // namespace lumetra::testing
