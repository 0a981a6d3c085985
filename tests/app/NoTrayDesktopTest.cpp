#include "ChildApp.h"
#include "app/support/PrivateBus.h"
#include "app/support/StandInPortal.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QStandardPaths>

using lumetra::testing::ChildApp;
using lumetra::testing::spinUntil;
using lumetra::testing::StandInNotifications;
using lumetra::testing::StandInPortal;

// A desktop without a tray. The stand-in portal and notification server live in this process, so every
// wait turns its event loop.

// A desktop with neither a tray nor a key grab (no X11), whose portal has global shortcuts: the hot key
// is bound through the portal and its press reaches the application, and the user hears once that the
// panel shows no tray.
TEST(NoTrayDesktop, WithoutATrayTheHotKeyGoesThroughThePortalAndTheUserIsTold) {
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
        GTEST_SKIP() << "dbus-daemon is not installed";
    lumetra::testing::PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << "the private bus did not start";
    QDBusConnection connection =
        QDBusConnection::connectToBus(bus.address(), QStringLiteral("no-tray-portal"));
    ASSERT_TRUE(connection.isConnected());
    StandInPortal portal(true);
    ASSERT_TRUE(portal.serve(connection));
    StandInNotifications notifications;
    ASSERT_TRUE(notifications.serve(connection));

    ChildApp app(QStringLiteral("offscreen"));
    app.environment().remove(QStringLiteral("DISPLAY"));
    app.environment().remove(QStringLiteral("WAYLAND_DISPLAY"));
    app.environment().insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    auto running = app.start({});
    const auto logged = [&](const char* line) { return app.readLog().count(line); };

    ASSERT_GE(spinUntil([&] { return !portal.bindings().empty(); }), 0)
        << "nothing bound through the portal\n"
        << app.readLog().toStdString();
    const auto binding = portal.bindings().front();
    EXPECT_EQ(portal.bindings().size(), 1u);
    EXPECT_EQ(binding.session, portal.lastSession());
    EXPECT_EQ(binding.id, QStringLiteral("open-lumetra"));
    EXPECT_EQ(binding.properties.value(QStringLiteral("preferred_trigger")).toString(),
              QStringLiteral("ALT+LOGO+g"));
    EXPECT_FALSE(binding.properties.value(QStringLiteral("description")).toString().isEmpty());
    ASSERT_GE(spinUntil([&] { return logged("Global hot key bound through the desktop portal") > 0; }), 0);
    EXPECT_GT(logged("No system tray yet; waiting for one"), 0);

    // Another program's shortcut is not ours; ours toggles the popover.
    portal.activate(QStringLiteral("something-else"));
    portal.activate(QStringLiteral("open-lumetra"));
    EXPECT_GE(spinUntil([&] { return logged("Global hot key pressed (desktop portal)") > 0; }), 0);
    spinUntil([] { return false; }, 300);
    EXPECT_EQ(logged("Global hot key pressed (desktop portal)"), 1);

    // Some seconds after the launch, without a tray: one notification.
    ASSERT_GE(spinUntil([&] { return !notifications.sent().empty(); }, 40000), 0)
        << "no notification\n"
        << app.readLog().toStdString();
    const auto notice = notifications.sent().front();
    EXPECT_EQ(notice.app, QStringLiteral("Lumetra"));
    EXPECT_EQ(notice.summary, QStringLiteral("Lumetra is running"));
    EXPECT_TRUE(notice.body.contains(QStringLiteral("StatusNotifier host"))) << notice.body.toStdString();
    EXPECT_TRUE(notice.body.contains(QStringLiteral("AppIndicator"))) << notice.body.toStdString();
    EXPECT_TRUE(notice.body.contains(QStringLiteral("Alt+Super+G"))) << "the hot key works here";
    EXPECT_EQ(notifications.sent().size(), 1u);
    EXPECT_TRUE(running->state() == QProcess::Running) << "the application goes on without a tray";
}
