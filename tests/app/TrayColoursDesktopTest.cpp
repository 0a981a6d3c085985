#include "ChildApp.h"
#include "app/Platform/X11TrayColours.h"
#include "app/support/PrivateBus.h"
#include "app/support/StandInPortal.h"
#include "app/support/Trayer.h"
#include "app/support/Xvfb.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDir>
#include <QHash>
#include <QImage>
#include <QStandardPaths>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <string>

using lumetra::testing::ChildApp;
using lumetra::testing::spinUntil;
using lumetra::testing::StandInPortal;
using lumetra::testing::Trayer;
using lumetra::testing::Xvfb;
namespace SP = lumetra::StatusItemPresenter;

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kPanel = 24;

xcb_atom_t internAtom(xcb_connection_t* connection, const std::string& name) {
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(name.size()), name.c_str()),
                              nullptr),
        &free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

xcb_window_t trayOwner(xcb_connection_t* connection) {
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&free)> owner(
        xcb_get_selection_owner_reply(
            connection, xcb_get_selection_owner(connection, internAtom(connection, "_NET_SYSTEM_TRAY_S0")),
            nullptr),
        &free);
    return owner ? owner->owner : xcb_window_t(XCB_NONE);
}

// The tray manager's _NET_SYSTEM_TRAY_COLORS: `text` as the foreground grey (0 ... 65535), the error,
// warning and success colours red, amber and green; none when `text` is negative.
void publishTrayColours(xcb_connection_t* connection, int text) {
    const xcb_window_t owner = trayOwner(connection);
    const xcb_atom_t property = internAtom(connection, "_NET_SYSTEM_TRAY_COLORS");
    if (text < 0) {
        xcb_delete_property(connection, owner, property);
    } else {
        const auto grey = uint32_t(text);
        const uint32_t colours[12] = {grey, grey, grey, 0xffff, 0, 0, 0xffff, 0xbfff, 0, 0, 0x8000, 0};
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, owner, property, XCB_ATOM_CARDINAL, 32, 12,
                            colours);
    }
    xcb_flush(connection);
}

// Pixels of `area` in a light grey or white: the glyphs drawn for a dark panel.
int lightGlyphPixels(const QImage& shot, const QRect& area) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            count += std::min({c.red(), c.green(), c.blue()}) > 180 ? 1 : 0;
        }
    return count;
}

// Where something other than the panel is drawn within `region`: the bounding box of the pixels that are
// neither black (no panel) nor the panel's own colour, its most common one that is not black.
QRect glyphArea(const QImage& shot, const QRect& region) {
    QHash<QRgb, int> counts;
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x)
            if (const QRgb c = shot.pixel(x, y) & 0xffffff; c != 0)
                ++counts[c];
    QRgb panel = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > counts.value(panel))
            panel = it.key();
    QRect area;
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x) {
            const QRgb c = shot.pixel(x, y) & 0xffffff;
            const int difference =
                std::max({std::abs(qRed(c) - qRed(panel)), std::abs(qGreen(c) - qGreen(panel)),
                          std::abs(qBlue(c) - qBlue(panel))});
            if (c != 0 && difference > 12)
                area |= QRect(x, y, 1, 1);
        }
    return area;
}

QString appearanceGroup() {
    return QStringLiteral("org.freedesktop.appearance");
}

} // namespace

// The colours come from the real XEmbed tray manager's window: trayer owns the tray selection, and the
// test publishes colours on its window as a panel that has them would.
TEST(TrayColoursDesktop, ReadFromTheTrayManagersWindow) {
    for (const char* tool : {"Xvfb", "trayer"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed (scripts/setup --tests installs it)";
    Xvfb server(640, 480);
    ASSERT_FALSE(server.display().isEmpty()) << "Xvfb did not start";
    xcb_connection_t* connection = xcb_connect(server.display().toLatin1().constData(), nullptr);
    ASSERT_EQ(xcb_connection_has_error(connection), 0);
    EXPECT_FALSE(lumetra::X11TrayColours::read(connection, 0).has_value()) << "no tray manager yet";

    Trayer trayer(server.display(), {QStringLiteral("--edge"), QStringLiteral("top"),
                                     QStringLiteral("--height"), QStringLiteral("24")});
    ASSERT_TRUE(trayer.start());
    ASSERT_TRUE(ChildApp::waitFor([&] { return trayOwner(connection) != XCB_NONE; })) << "trayer has no tray";
    const xcb_window_t owner = trayOwner(connection);
    const xcb_atom_t property = internAtom(connection, "_NET_SYSTEM_TRAY_COLORS");

    // A manager that publishes nothing.
    xcb_delete_property(connection, owner, property);
    xcb_flush(connection);
    EXPECT_FALSE(lumetra::X11TrayColours::read(connection, 0).has_value());

    // Light text, red, amber and green: a dark panel.
    const uint32_t colours[12] = {0xf000, 0xf000, 0xf000, 0xffff, 0, 0, 0xffff, 0xbfff, 0, 0, 0x8000, 0};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, owner, property, XCB_ATOM_CARDINAL, 32, 12,
                        colours);
    xcb_flush(connection);
    const auto read = lumetra::X11TrayColours::read(connection, 0);
    ASSERT_TRUE(read.has_value());
    EXPECT_NEAR(read->foreground.red, 0xf000 / 65535.0, 1e-9);
    EXPECT_EQ(read->error, (lumetra::RgbaColour{1, 0, 0, 1}));
    EXPECT_NEAR(read->success.green, 0x8000 / 65535.0, 1e-9);
    const auto glyph = SP::glyphStyle(read, 2u);
    EXPECT_EQ(glyph.colour, read->foreground) << "the tray's colour wins over the light scheme";
    EXPECT_TRUE(glyph.darkPanel);
    EXPECT_FALSE(glyph.edge.has_value());

    // Only the foreground given: the other three take it.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, owner, property, XCB_ATOM_CARDINAL, 32, 3,
                        colours);
    xcb_flush(connection);
    const auto foregroundOnly = lumetra::X11TrayColours::read(connection, 0);
    ASSERT_TRUE(foregroundOnly.has_value());
    EXPECT_EQ(foregroundOnly->warning, foregroundOnly->foreground);

    xcb_disconnect(connection);
}

// On a dark panel (trayer, tinted near black) whose tray manager first publishes dark text: the item
// turns light when the manager's colours turn light, dark when it withdraws them under a light colour
// scheme, and light again when the portal says the scheme turned dark.
TEST(TrayColoursDesktop, IconFollowsTheTrayColoursAndTheColourScheme) {
    for (const char* tool : {"Xvfb", "dbus-daemon", "trayer"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed (scripts/setup --tests installs it)";
    QDir().mkpath(QStringLiteral(LUMETRA_RENDER_DIR "/tray"));
    lumetra::testing::PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << "the private bus did not start";
    QDBusConnection connection =
        QDBusConnection::connectToBus(bus.address(), QStringLiteral("tray-look-portal"));
    ASSERT_TRUE(connection.isConnected());
    StandInPortal portal(false);
    portal.setSetting(appearanceGroup(), QStringLiteral("color-scheme"), 2u);
    ASSERT_TRUE(portal.serve(connection));

    Xvfb server(kWidth, kHeight);
    ASSERT_FALSE(server.display().isEmpty()) << "Xvfb did not start";
    xcb_connection_t* x = xcb_connect(server.display().toLatin1().constData(), nullptr);
    ASSERT_EQ(xcb_connection_has_error(x), 0);

    Trayer trayer(server.display(), Trayer::topRightPanel(kPanel, "0x181818"));
    ASSERT_TRUE(trayer.start());
    ASSERT_GE(spinUntil([&] { return trayOwner(x) != XCB_NONE; }), 0) << "trayer has no tray";
    publishTrayColours(x, 0x3000);

    ChildApp app(QStringLiteral("xcb"));
    app.environment().insert(QStringLiteral("DISPLAY"), server.display());
    app.environment().insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    auto running = app.start({});

    QImage shot;
    QRect icon;
    const QRect panelEnd(kWidth - 200, 0, 200, kPanel);
    ASSERT_GE(spinUntil([&] {
                  shot = server.grab();
                  icon = glyphArea(shot, panelEnd);
                  return icon.width() >= 6 && icon.height() >= 6;
              }),
              0)
        << "no tray icon\n"
        << app.readLog().toStdString();
    // The glyphs of every look stand where these do, give or take their edges.
    icon = icon.adjusted(-3, -3, 3, 3) & panelEnd;
    // Dark text as the manager asks, though it stands on a dark panel here.
    ASSERT_GE(spinUntil([&] {
                  shot = server.grab();
                  return lightGlyphPixels(shot, icon) == 0;
              }),
              0);
    const auto save = [&](const char* name) {
        shot.copy(panelEnd).scaled(800, 96).save(QStringLiteral(LUMETRA_RENDER_DIR "/tray/") +
                                                 QString::fromLatin1(name));
    };
    save("look-dark-text.png");

    struct Step {
        const char* what;
        const char* png;
        std::function<void()> change;
        bool light;
    };
    const Step steps[] = {
        {"the tray's colours turn light", "look-light-text.png", [&] { publishTrayColours(x, 0xf000); },
         true},
        {"the tray withdraws its colours under a light scheme", "look-light-scheme.png",
         [&] { publishTrayColours(x, -1); }, false},
        {"the portal's scheme turns dark", "look-dark-scheme.png",
         [&] { portal.changeSetting(appearanceGroup(), QStringLiteral("color-scheme"), 1u); }, true},
    };
    for (const auto& step : steps) {
        step.change();
        const qint64 took = spinUntil([&] {
            shot = server.grab();
            const int light = lightGlyphPixels(shot, icon);
            return step.light ? light >= 10 : light == 0;
        });
        EXPECT_GE(took, 0) << step.what << ": the icon was not redrawn\n" << app.readLog().toStdString();
        if (took > 1000)
            std::cerr << step.what << ": redrawn after " << took << " ms (a busy machine?)\n";
        save(step.png);
    }

    xcb_disconnect(x);
}
