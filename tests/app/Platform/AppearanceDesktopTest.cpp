#include "ChildApp.h"
#include "app/support/PrivateBus.h"
#include "app/support/StandInPortal.h"
#include "app/support/Xvfb.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QStandardPaths>
#include <QStringList>

#include <memory>
#include <string>

using lumetra::testing::ChildApp;
using lumetra::testing::spinUntil;
using lumetra::testing::StandInPortal;
using lumetra::testing::Xvfb;

namespace {

const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColourScheme = QStringLiteral("color-scheme");
constexpr unsigned kDark = 1, kLight = 2;

// The appearances the app has logged, in order: "dark", "light".
QStringList followed(const ChildApp& app) {
    const QString marker = QStringLiteral("The desktop's appearance changed: ");
    QStringList seen;
    for (const QString& line : QString::fromUtf8(app.readLog()).split(QLatin1Char('\n')))
        if (const qsizetype at = line.indexOf(marker); at >= 0)
            seen << line.mid(at + marker.size()).trimmed();
    return seen;
}

// A portal process of its own as far as the bus can tell: a connection with a unique name of its own,
// which owns the portal's name until it goes.
struct PortalProcess {
    explicit PortalProcess(const QString& address, const QString& name, unsigned scheme)
        : name(name), connection(QDBusConnection::connectToBus(address, name)) {
        portal.setSetting(kAppearance, kColourScheme, scheme);
        served = connection.isConnected() && portal.serve(connection);
    }
    ~PortalProcess() { QDBusConnection::disconnectFromBus(name); }

    QString name;
    QDBusConnection connection;
    StandInPortal portal{false};
    bool served = false;
};

} // namespace

// The app starts before any portal, as on a desktop whose portal the bus starts late; the portal then
// appears, and later restarts as another process. Each scheme the portal tells is followed, once: the
// one it has when it appears (read whole) and each change it announces after.
TEST(AppearanceDesktop, FollowsAPortalThatStartsAfterTheAppAndRestarts) {
    for (const char* tool : {"Xvfb", "dbus-daemon"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed (scripts/setup --tests installs it)";
    lumetra::testing::PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << "the private bus did not start";
    Xvfb server(640, 480);
    ASSERT_FALSE(server.display().isEmpty()) << "Xvfb did not start";

    ChildApp app(QStringLiteral("xcb"));
    app.environment().insert(QStringLiteral("DISPLAY"), server.display());
    app.environment().insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    app.writeSettings(R"({"hasOnboarded": true})");
    auto running = app.start({});
    ASSERT_TRUE(ChildApp::waitFor([&] { return app.readLog().contains("Launch finished"); }, 30000))
        << app.readLog().toStdString();
    ASSERT_TRUE(followed(app).isEmpty()) << "no portal yet, nothing to follow";

    QStringList expected;
    // Waits until the app has logged `scheme` as the next appearance, and nothing else.
    const auto follows = [&](const char* step, unsigned scheme) {
        expected << (scheme == kDark ? QStringLiteral("dark") : QStringLiteral("light"));
        QStringList seen;
        const bool held = spinUntil([&] {
                              seen = followed(app);
                              return seen.size() >= expected.size();
                          }) >= 0;
        EXPECT_TRUE(held) << step << ": not followed; the app logged "
                          << seen.join(QStringLiteral(", ")).toStdString() << "\n"
                          << app.readLog().toStdString();
        EXPECT_EQ(seen.join(QStringLiteral(", ")).toStdString(),
                  expected.join(QStringLiteral(", ")).toStdString())
            << step;
        return held && seen == expected;
    };

    QDBusConnection observer =
        QDBusConnection::connectToBus(bus.address(), QStringLiteral("portal-observer"));
    const auto portalService = QString::fromLatin1(StandInPortal::kService);
    // A portal's life: it appears dark (read whole), then turns light, dark and light (announced).
    for (const char* connectionName : {"late-portal", "restarted-portal"}) {
        const std::string which = connectionName;
        // A restart: the last portal's name is gone before another connection takes it.
        ASSERT_GE(spinUntil([&] { return !observer.interface()->isServiceRegistered(portalService); }), 0)
            << "the last portal's name stayed taken";
        PortalProcess portal(bus.address(), QString::fromLatin1(connectionName), kDark);
        ASSERT_TRUE(portal.served) << which;
        ASSERT_TRUE(follows((which + " appears, dark").c_str(), kDark));
        for (unsigned scheme : {kLight, kDark, kLight}) {
            portal.portal.changeSetting(kAppearance, kColourScheme, scheme);
            ASSERT_TRUE(follows((which + " changes the scheme").c_str(), scheme));
        }
    }
    EXPECT_EQ(running->state(), QProcess::Running) << app.readLog().toStdString();
}
