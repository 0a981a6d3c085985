#include "ChildApp.h"
#include "app/Platform/X11TrayColours.h"
#include "app/support/Xvfb.h"

#include <gtest/gtest.h>

#include <QStandardPaths>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>

using lumetra::testing::ChildApp;
using lumetra::testing::Xvfb;
namespace SP = lumetra::StatusItemPresenter;

namespace {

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

    QProcess trayer;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), server.display());
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    trayer.setProcessEnvironment(env);
    trayer.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top"),
                                            QStringLiteral("--height"), QStringLiteral("24")});
    ASSERT_TRUE(trayer.waitForStarted());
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
    trayer.terminate();
    trayer.waitForFinished();
}
