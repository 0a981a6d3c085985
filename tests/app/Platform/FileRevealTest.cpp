#include "app/Platform/FileReveal.h"
#include "app/support/PrivateBus.h"
#include "app/support/StandInFileManager.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QElapsedTimer>

using namespace lumetra;
using lumetra::testing::StandInFileManager;

namespace {

// Waits on the bus's answers; a bound keeps a lost answer from hanging the suite.
bool waitFor(const std::function<bool()>& condition) {
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

} // namespace

TEST(FileReveal, SelectsTheFileInTheFileManagerElseOpensItsFolder) {
    lumetra::testing::PrivateBus bus;
    if (bus.address().isEmpty())
        GTEST_SKIP() << "dbus-daemon is not available";
    QDBusConnection caller = QDBusConnection::connectToBus(bus.address(), QStringLiteral("reveal-caller"));
    ASSERT_TRUE(caller.isConnected());
    const std::filesystem::path file = "/tmp/some folder/lumetra-export.csv";
    std::vector<QUrl> opened;

    // No file manager on the bus: the folder opens instead.
    {
        FileReveal reveal(caller, [&](const QUrl& folder) { opened.push_back(folder); });
        reveal.reveal(file);
        ASSERT_TRUE(waitFor([&] { return !opened.empty(); }));
        EXPECT_EQ(opened.front(), QUrl::fromLocalFile(QStringLiteral("/tmp/some folder")));
    }

    // With one: the file is selected there, and nothing else opens.
    QDBusConnection service = QDBusConnection::connectToBus(bus.address(), QStringLiteral("reveal-service"));
    StandInFileManager manager;
    ASSERT_TRUE(service.registerVirtualObject(FileReveal::kPath, &manager));
    ASSERT_TRUE(service.registerService(FileReveal::kService));
    opened.clear();
    {
        FileReveal reveal(caller, [&](const QUrl& folder) { opened.push_back(folder); });
        bool over = false;
        QObject::connect(&reveal, &FileReveal::revealed, [&] { over = true; });
        reveal.reveal(file);
        ASSERT_TRUE(waitFor([&] { return over; }));
        ASSERT_TRUE(manager.shown.has_value());
        EXPECT_EQ(*manager.shown,
                  QStringList{QStringLiteral("file:///tmp/some%20folder/lumetra-export.csv")});
        EXPECT_EQ(manager.startupId, QString());
        EXPECT_TRUE(opened.empty());
    }
    service.unregisterObject(FileReveal::kPath);
    QDBusConnection::disconnectFromBus(QStringLiteral("reveal-service"));
    QDBusConnection::disconnectFromBus(QStringLiteral("reveal-caller"));
}
