#include "ChildApp.h"
#include "app/support/PrivateBus.h"
#include "app/support/TestFiles.h"
#include "app/support/Trayer.h"
#include "app/support/Xvfb.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QImage>
#include <QStandardPaths>

using lumetra::testing::ChildApp;
using lumetra::testing::litArea;
using lumetra::testing::Trayer;
using lumetra::testing::Xvfb;

// The tray item on a real desktop: an X server, the trayer panel (an XEmbed tray) docked along the top
// edge, the application on a private session bus; xdotool clicks and types.

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 1024;
constexpr int kPanel = 24;

class Desktop {
public:
    explicit Desktop(const QString& display) : m_display(display) {}

    // xdotool with `arguments` on this display.
    bool xdotool(const QStringList& arguments) const {
        QProcess process;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        process.setProcessEnvironment(env);
        process.start(QStringLiteral("xdotool"), arguments);
        return process.waitForFinished(5000) && process.exitCode() == 0;
    }
    void click(QPoint at, int button) const {
        xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                 QStringLiteral("click"), QString::number(button)});
    }
    void key(const QString& keys) const { xdotool({QStringLiteral("key"), keys}); }

private:
    QString m_display;
};

// What stands below the panel: the popover or the menu.
QRect belowPanel(const QImage& shot) {
    return litArea(shot, QRect(0, kPanel, shot.width(), shot.height() - kPanel));
}

} // namespace

TEST(TrayDesktop, ItemMenuPopoverAndHotKey) {
    for (const char* tool : {"Xvfb", "dbus-daemon", "trayer", "xdotool"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed (scripts/setup --tests installs it)";
    QDir().mkpath(QStringLiteral(LUMETRA_RENDER_DIR "/tray"));
    lumetra::testing::PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << "the private bus did not start";
    Xvfb server(kWidth, kHeight);
    ASSERT_FALSE(server.display().isEmpty()) << "Xvfb did not start";
    const Desktop desktop(server.display());

    Trayer trayer(server.display(), Trayer::topRightPanel(kPanel, "0xd8d8d8"));
    ASSERT_TRUE(trayer.start());

    ChildApp app(QStringLiteral("xcb"));
    app.environment().insert(QStringLiteral("DISPLAY"), server.display());
    app.environment().insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    auto running = app.start({});
    ASSERT_TRUE(ChildApp::waitFor([&] {
        trayer.restartIfEnded();
        return server.selectionOwned("_NET_SYSTEM_TRAY_S0");
    })) << "no tray";

    // First launch: the popover opens on the first-run screen; Escape closes it.
    QImage shot;
    const auto popoverOpen = [&] {
        shot = server.grab();
        const QRect area = belowPanel(shot);
        return area.width() == 460 && area.height() >= 600;
    };
    const auto nothingBelowPanel = [&] {
        shot = server.grab();
        return belowPanel(shot).isEmpty();
    };
    ASSERT_TRUE(ChildApp::waitFor(popoverOpen, 15000)) << "no popover at first launch\n"
                                                       << app.readLog().toStdString();

    // The item shows in the panel at the top right.
    QRect icon;
    const auto iconShown = [&] {
        shot = server.grab();
        icon = litArea(shot, QRect(kWidth - 200, 0, 200, kPanel));
        return icon.width() >= 12 && icon.height() >= 12;
    };
    ASSERT_TRUE(ChildApp::waitFor(iconShown)) << "no tray icon";

    // The first-run popover is still there once the icon is: a tray that takes the icon in just after the
    // launch makes Qt close the popover, and the application opens it again.
    ASSERT_TRUE(ChildApp::waitFor(popoverOpen)) << "the first-run popover went with the tray's arrival";
    desktop.key(QStringLiteral("Escape"));
    ASSERT_TRUE(ChildApp::waitFor(nothingBelowPanel)) << "Escape did not close the popover";
    ASSERT_TRUE(ChildApp::waitFor(iconShown));
    shot.save(QStringLiteral(LUMETRA_RENDER_DIR "/tray/desktop-item.png"));
    shot.copy(QRect(kWidth - 120, 0, 120, kPanel))
        .scaled(480, 96)
        .save(QStringLiteral(LUMETRA_RENDER_DIR "/tray/desktop-item-zoomed.png"));
    const QPoint iconCentre = icon.center();

    // A click opens the popover under the icon, pushed into the screen; a second click closes it.
    desktop.click(iconCentre, 1);
    ASSERT_TRUE(ChildApp::waitFor(popoverOpen))
        << "a click at " << iconCentre.x() << "," << iconCentre.y() << " did not open the popover";
    shot.save(QStringLiteral(LUMETRA_RENDER_DIR "/tray/desktop-popover.png"));
    // Just under the icon (the host's geometry of the icon may leave out its border), at the right edge.
    EXPECT_EQ(belowPanel(shot).right(), kWidth - 1);
    EXPECT_NEAR(belowPanel(shot).top(), kPanel + 4, 2);
    const auto logged = [&](const char* line) { return app.readLog().count(line); };
    const auto opensBefore = logged("Tray click: opening");
    desktop.click(iconCentre, 1);
    EXPECT_TRUE(ChildApp::waitFor(nothingBelowPanel)) << "a second click did not close it";

    // Alt+Super+G opens and closes it. The application takes the key up after the click, so by then
    // the click that closed the popover was not taken for a new opening as well.
    desktop.key(QStringLiteral("alt+super+g"));
    ASSERT_TRUE(ChildApp::waitFor(popoverOpen)) << "the hot key did not open the popover";
    EXPECT_EQ(logged("Tray click: opening"), opensBefore) << "the click that closed it opened it again";
    desktop.key(QStringLiteral("alt+super+g"));
    EXPECT_TRUE(ChildApp::waitFor(nothingBelowPanel)) << "the hot key did not close it";

    // A second launch opens it too.
    auto second = app.start({});
    EXPECT_TRUE(second->waitForFinished(10000));
    EXPECT_EQ(second->exitCode(), 0);
    ASSERT_TRUE(ChildApp::waitFor(popoverOpen)) << "a second launch did not open the popover";
    desktop.key(QStringLiteral("Escape"));
    ASSERT_TRUE(ChildApp::waitFor(nothingBelowPanel));

    // A click just after Escape closed the popover opens it again, though Qt takes the two clicks, close
    // together in time and place, for a double click.
    desktop.click(iconCentre, 1);
    ASSERT_TRUE(ChildApp::waitFor(popoverOpen)) << "no popover";
    desktop.key(QStringLiteral("Escape"));
    ASSERT_TRUE(ChildApp::waitFor(nothingBelowPanel));
    desktop.click(iconCentre, 1);
    ASSERT_TRUE(ChildApp::waitFor(popoverOpen)) << "a quick second click did not open the popover";
    desktop.key(QStringLiteral("Escape"));
    ASSERT_TRUE(ChildApp::waitFor(nothingBelowPanel));

    // The right button shows the menu: the title line, then six rows.
    QRect menu;
    const auto menuOpen = [&] {
        shot = server.grab();
        menu = belowPanel(shot);
        return !menu.isEmpty() && menu.width() < 460;
    };
    desktop.click(iconCentre, 3);
    ASSERT_TRUE(ChildApp::waitFor(menuOpen)) << "no menu";
    // So does a right click just after Escape closed the menu.
    desktop.key(QStringLiteral("Escape"));
    ASSERT_TRUE(ChildApp::waitFor(nothingBelowPanel));
    desktop.click(iconCentre, 3);
    ASSERT_TRUE(ChildApp::waitFor(menuOpen)) << "no menu on a quick second right click";
    // Saved once fully painted: two looks in a row see the same.
    ASSERT_TRUE(ChildApp::waitFor([&] {
        const QImage before = shot;
        shot = server.grab();
        return shot == before;
    }));
    menu = belowPanel(shot);
    shot.copy(QRect(menu.left() - 4, 0, menu.width() + 8, menu.bottom() + 5))
        .save(QStringLiteral(LUMETRA_RENDER_DIR "/tray/desktop-menu.png"));
    // "Open Lumetra" is the first item the keyboard reaches.
    desktop.key(QStringLiteral("Down"));
    desktop.key(QStringLiteral("Return"));
    EXPECT_TRUE(ChildApp::waitFor(popoverOpen)) << "\"Open Lumetra\" did not open the popover";
    desktop.key(QStringLiteral("Escape"));
    ASSERT_TRUE(ChildApp::waitFor(nothingBelowPanel));
    // "Quit Lumetra" is the last; it ends the application.
    desktop.click(iconCentre, 3);
    ASSERT_TRUE(ChildApp::waitFor([&] { return !belowPanel(server.grab()).isEmpty(); }))
        << "no menu after the popover closed";
    desktop.key(QStringLiteral("Up"));
    desktop.key(QStringLiteral("Return"));
    EXPECT_TRUE(running->waitForFinished(10000)) << "\"Quit Lumetra\" did not quit";
    EXPECT_EQ(running->exitCode(), 0);
    EXPECT_TRUE(app.readLog().contains("Launch finished"));
}

TEST(TrayDesktop, AStatusNotifierHostThatComesAfterTheLaunchGetsTheItem) {
    // At login the application may start before the panel: the watcher is up, its host not yet. The item
    // must reach the host once it registers.
    for (const char* tool : {"Xvfb", "dbus-daemon", "status-notifier-watcher", "gtk-sni-tray-standalone"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed (scripts/setup --tests installs it)";
    lumetra::testing::PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << "the private bus did not start";
    Xvfb server(kWidth, kHeight);
    ASSERT_FALSE(server.display().isEmpty()) << "Xvfb did not start";
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), server.display());
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    const auto onBus = [&](QProcess& process, const QString& program, const QStringList& arguments) {
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(program, arguments);
        return process.waitForStarted();
    };
    QDBusConnection connection =
        QDBusConnection::connectToBus(bus.address(), QStringLiteral("tray-desktop-test"));
    const auto watcherProperty = [&](const char* name) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        call << QStringLiteral("org.kde.StatusNotifierWatcher") << QString::fromLatin1(name);
        const QDBusMessage reply = connection.call(call, QDBus::Block, 5000);
        return reply.arguments().isEmpty()
                   ? QVariant()
                   : qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant();
    };

    QProcess watcher;
    ASSERT_TRUE(onBus(watcher, QStringLiteral("status-notifier-watcher"), {}));
    ASSERT_TRUE(ChildApp::waitFor([&] {
        return watcherProperty("IsStatusNotifierHostRegistered").isValid();
    })) << "the watcher did not come up";

    ChildApp app(QStringLiteral("xcb"));
    app.environment().insert(QStringLiteral("DISPLAY"), server.display());
    app.environment().insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    auto running = app.start({});
    ASSERT_TRUE(ChildApp::waitFor([&] {
        return app.readLog().contains("No system tray yet; waiting for one");
    })) << app.readLog().toStdString();

    QProcess host;
    ASSERT_TRUE(onBus(host, QStringLiteral("gtk-sni-tray-standalone"), {QStringLiteral("--top")}));
    EXPECT_TRUE(ChildApp::waitFor([&] {
        return !watcherProperty("RegisteredStatusNotifierItems").toStringList().isEmpty();
    })) << "the item never reached the host\n"
        << app.readLog().toStdString();
    EXPECT_TRUE(ChildApp::waitFor([&] { return app.readLog().contains("System tray appeared"); }));

    host.terminate();
    host.waitForFinished();
    watcher.terminate();
    watcher.waitForFinished();
}

TEST(TrayDesktop, PopoverFitsUnderThePanelAtScaleOneAndAHalf) {
    // 1920 x 1080 at a scale of 1.5 is 1280 x 720 logical pixels: under a 28-pixel panel there is less
    // room than the popover's own 720. It must end on the screen, footer and "Quit" included.
    for (const char* tool : {"Xvfb", "dbus-daemon", "trayer", "xdotool", "xprop"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed (scripts/setup --tests installs it)";
    constexpr int width = 1920, height = 1080, panel = 28;
    QDir().mkpath(QStringLiteral(LUMETRA_RENDER_DIR "/tray"));
    lumetra::testing::PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << "the private bus did not start";
    Xvfb server(width, height);
    ASSERT_FALSE(server.display().isEmpty()) << "Xvfb did not start";
    const Desktop desktop(server.display());
    // The work area a window manager would publish for the panel; there is none to do it here.
    QProcess xprop;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), server.display());
    xprop.setProcessEnvironment(env);
    xprop.start(QStringLiteral("xprop"),
                {QStringLiteral("-root"), QStringLiteral("-f"), QStringLiteral("_NET_WORKAREA"),
                 QStringLiteral("32c"), QStringLiteral("-set"), QStringLiteral("_NET_WORKAREA"),
                 QStringLiteral("0,%1,%2,%3").arg(panel).arg(width).arg(height - panel)});
    ASSERT_TRUE(xprop.waitForFinished(10000) && xprop.exitCode() == 0);

    Trayer trayer(server.display(), Trayer::topRightPanel(panel, "0xd8d8d8"));
    ASSERT_TRUE(trayer.start());

    ChildApp app(QStringLiteral("xcb"));
    app.environment().insert(QStringLiteral("DISPLAY"), server.display());
    app.environment().insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    app.environment().insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("1.5"));
    const QString data = app.home() + QStringLiteral("/.local/share/Lumetra");
    QDir().mkpath(data);
    lumetra::testing::writeFile(data + QStringLiteral("/settings.json"), R"({"hasOnboarded": true})");
    auto running = app.start({});
    ASSERT_TRUE(ChildApp::waitFor([&] {
        trayer.restartIfEnded();
        return server.selectionOwned("_NET_SYSTEM_TRAY_S0");
    })) << "no tray";
    ASSERT_TRUE(ChildApp::waitFor([&] { return app.readLog().contains("Launch finished"); }, 30000))
        << app.readLog().toStdString();

    // A second launch opens the popover: 460 logical pixels wide, under the panel.
    QImage shot;
    QRect popover;
    const auto popoverOpen = [&] {
        shot = server.grab();
        popover = litArea(shot, QRect(0, panel, width, height - panel));
        return popover.width() == 690 && popover.height() >= 600;
    };
    auto second = app.start({});
    EXPECT_TRUE(second->waitForFinished(10000));
    ASSERT_TRUE(ChildApp::waitFor(popoverOpen, 20000)) << app.readLog().toStdString();
    // Saved once fully painted: two looks in a row see the same.
    ASSERT_TRUE(ChildApp::waitFor([&] {
        const QImage before = shot;
        return popoverOpen() && shot == before;
    }));
    shot.save(QStringLiteral(LUMETRA_RENDER_DIR "/tray/desktop-popover-scale-1.5.png"));
    EXPECT_GE(popover.top(), panel);
    EXPECT_LE(popover.bottom(), height - 1);

    // The footer is on the screen: "Quit", at its right end, 14 logical pixels in from the edge and in
    // the middle of the footer's height, quits the program when clicked.
    const QPoint quit(popover.right() - int(1.5 * 24), popover.bottom() - int(1.5 * 15));
    desktop.click(quit, 1);
    EXPECT_TRUE(running->waitForFinished(15000))
        << "no \"Quit\" at " << quit.x() << "," << quit.y() << " of the popover " << popover.x() << ","
        << popover.y() << " " << popover.width() << "x" << popover.height();
}
