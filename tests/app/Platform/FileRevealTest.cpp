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

TEST(FileReveal, SelectsTheFileInTheFileManagerElseOpensItsFolderAndSaysWhetherEitherWorked) {
    lumetra::testing::PrivateBus bus;
    if (bus.address().isEmpty())
        GTEST_SKIP() << "dbus-daemon is not available";
    QDBusConnection caller = QDBusConnection::connectToBus(bus.address(), QStringLiteral("reveal-caller"));
    ASSERT_TRUE(caller.isConnected());
    const std::filesystem::path file = "/tmp/some folder/lumetra-export.csv";
    std::vector<QUrl> opened;
    bool openerWorks = true;
    const auto opener = [&](const QUrl& folder, std::function<void(bool)> done) {
        opened.push_back(folder);
        done(openerWorks);
    };
    // Runs one reveal to its end: what it answered, and what the signal said.
    const auto reveal = [&](FileReveal::OpenFolder open) {
        FileReveal revealer(caller, std::move(open));
        std::optional<bool> answered, signalled;
        QObject::connect(&revealer, &FileReveal::revealed, [&](bool shown) { signalled = shown; });
        revealer.reveal(file, [&](bool shown) { answered = shown; });
        EXPECT_TRUE(waitFor([&] { return answered.has_value() && signalled.has_value(); }));
        EXPECT_EQ(answered, signalled);
        return answered;
    };

    // No file manager on the bus: the folder opens instead, and whether it did is the answer.
    for (const bool works : {true, false}) {
        SCOPED_TRACE(works);
        opened.clear();
        openerWorks = works;
        EXPECT_EQ(reveal(opener), works);
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened.front(), QUrl::fromLocalFile(QStringLiteral("/tmp/some folder")));
    }
    // The desktop's own opener, on a folder nothing can open.
    EXPECT_EQ(reveal({}), false);

    // With one: the file is selected there, and nothing else opens.
    QDBusConnection service = QDBusConnection::connectToBus(bus.address(), QStringLiteral("reveal-service"));
    StandInFileManager manager;
    ASSERT_TRUE(service.registerVirtualObject(FileReveal::kPath, &manager));
    ASSERT_TRUE(service.registerService(FileReveal::kService));
    opened.clear();
    openerWorks = false;
    EXPECT_EQ(reveal(opener), true);
    ASSERT_TRUE(manager.shown.has_value());
    EXPECT_EQ(*manager.shown, QStringList{QStringLiteral("file:///tmp/some%20folder/lumetra-export.csv")});
    EXPECT_EQ(manager.startupId, QString());
    EXPECT_TRUE(opened.empty());
    service.unregisterObject(FileReveal::kPath);
    QDBusConnection::disconnectFromBus(QStringLiteral("reveal-service"));
    QDBusConnection::disconnectFromBus(QStringLiteral("reveal-caller"));
}
