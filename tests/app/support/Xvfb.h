#pragma once

#include "app/ChildApp.h"

#include <cstring>
#include <unistd.h>

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <optional>

namespace lumetra::testing {

// A private X server for one test; its root window stays black (-br) so a window stands out. It does not
// reset when its last client goes (-noreset): a server resetting refuses the next client for a moment, and
// the tests connect and disconnect to look at the screen. It does not repeat held keys (-r): xdotool sends
// a key's press and release apart, and on a loaded machine the release can come after the repeat delay,
// typing the key again.
class Xvfb {
public:
    Xvfb(int width, int height) {
        // A display number of its own, away from the low ones that servers started with -displayfd take: such
        // a server, ending, removes its socket by name, and can take a newer server's on that number with it.
        for (int attempt = 0; attempt < 20 && m_display.isEmpty(); ++attempt) {
            const QString display = QStringLiteral(":%1").arg(300 + (::getpid() * 31 + attempt * 97) % 600);
            m_process.setProcessChannelMode(QProcess::SeparateChannels);
            m_process.start(QStringLiteral("Xvfb"),
                            {display, QStringLiteral("-screen"), QStringLiteral("0"),
                             QStringLiteral("%1x%2x24").arg(width).arg(height), QStringLiteral("-br"),
                             QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset"),
                             QStringLiteral("-r")});
            if (!m_process.waitForStarted())
                return;
            // Up once it takes a connection; on a number in use it ends at once.
            for (int look = 0; look < 200 && !m_process.waitForFinished(50); ++look)
                if (connectable(display)) {
                    m_display = display;
                    break;
                }
            if (m_display.isEmpty() && m_process.state() != QProcess::NotRunning) {
                m_process.kill();
                m_process.waitForFinished();
            }
        }
    }
    ~Xvfb() {
        m_process.terminate();
        m_process.waitForFinished();
    }
    const QString& display() const { return m_display; }

    static bool connectable(const QString& display) {
        xcb_connection_t* connection = xcb_connect(display.toLatin1().constData(), nullptr);
        const bool ok = xcb_connection_has_error(connection) == 0;
        xcb_disconnect(connection);
        return ok;
    }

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

    // The server's clock in milliseconds (it wraps), the one its key repeat runs on: the time stamp of a
    // property change on a window of our own. None when the server does not answer.
    std::optional<uint32_t> time() const {
        std::optional<uint32_t> now;
        xcb_connection_t* connection = xcb_connect(m_display.toLatin1().constData(), nullptr);
        if (xcb_connection_has_error(connection) == 0) {
            xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
            const xcb_window_t window = xcb_generate_id(connection);
            const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                              XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING,
                                8, 0, nullptr);
            xcb_flush(connection);
            // The window is new and unmapped: its property change is the only event it gets.
            while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
                const bool changed = (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY;
                if (changed)
                    now = reinterpret_cast<xcb_property_notify_event_t*>(event)->time;
                std::free(event);
                if (changed)
                    break;
            }
        }
        xcb_disconnect(connection);
        return now;
    }

    // Holds `key` (xdotool's name) down until this server's clock has moved on `ms` milliseconds, then lets
    // it go: the key as it comes when xdotool or the server stalls between the press and the release. Timed
    // by the server because its clock is the one that would repeat the key.
    bool holdKey(const QString& key, uint32_t ms) const {
        if (!xdotool({QStringLiteral("keydown"), key}))
            return false;
        const auto pressed = time();
        const bool held = pressed && ChildApp::waitFor(
                                         [&] {
                                             const auto now = time();
                                             return now && uint32_t(*now - *pressed) >= ms;
                                         },
                                         60000);
        return xdotool({QStringLiteral("keyup"), key}) && held;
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

    // Runs xdotool on this server with `arguments`; true when it did what it was asked.
    bool xdotool(const QStringList& arguments) const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), m_display);
        QProcess xdotool;
        xdotool.setProcessEnvironment(environment);
        xdotool.start(QStringLiteral("xdotool"), arguments);
        return xdotool.waitForFinished(30000) && xdotool.exitCode() == 0;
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
