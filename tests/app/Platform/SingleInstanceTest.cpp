/*
 * Exercises SingleInstance both through a child application and directly. A second launch hands
 * over to the running copy and exits 0, while a --preview launch keeps running beside it. A socket
 * file left with no listener is taken over by listen(), but a live one is not. In the direct test
 * both ends share one thread, so openRequested fires only once events are processed, and each
 * hand-over's token, the empty one included, arrives in order.
 */
#include "app/Platform/SingleInstance.h"
#include "ChildApp.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace lumetra;
using lumetra::testing::ChildApp;

TEST(SingleInstance, SecondLaunchOpensTheFirstAndExitsWhilePreviewRunsBeside) {
    ChildApp app;
    auto first = app.start({});
    ASSERT_TRUE(ChildApp::waitFor([&] { return QFileInfo::exists(app.socket()); }))
        << "first copy never listened";

    auto second = app.start({});
    ASSERT_TRUE(second->waitForFinished(5000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(ChildApp::waitFor([&] { return app.readLog().contains("Open request from another launch"); }))
        << app.readLog().toStdString();

    auto preview = app.start({QStringLiteral("--preview")});
    // The preview must still be running after 1.5 s, so waitForFinished returning false is the
    // pass.
    EXPECT_FALSE(preview->waitForFinished(1500)) << "the preview must not hand over to the running copy";
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_EQ(app.readLog().count("Open request from another launch"), 1);
}

namespace {

// What a crashed copy leaves: a socket file nobody listens on.
void leaveStaleSocket(const QString& path) {
    // Binding creates the socket file; closing without listening leaves a path that exists but
    // refuses connections.
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    QByteArray bytes = QFile::encodeName(path);
    std::memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

} // namespace

TEST(SingleInstance, TakesOverAStaleSocketAndReceivesTheActivationToken) {
    ChildApp folders;
    leaveStaleSocket(folders.socket());
    ASSERT_TRUE(QFileInfo::exists(folders.socket()));
    EXPECT_FALSE(SingleInstance(folders.socket()).handOver("ignored", 200))
        << "nobody answers a stale socket";

    SingleInstance running(folders.socket());
    ASSERT_TRUE(running.listen()) << running.errorString().toStdString();
    std::vector<QByteArray> tokens;
    QObject::connect(&running, &SingleInstance::openRequested,
                     [&](const QByteArray& token) { tokens.push_back(token); });

    // Both ends share this thread, so the hand-over cannot see the answer; it still counts as taken.
    EXPECT_TRUE(SingleInstance(folders.socket()).handOver("launch-token_1", 100));
    EXPECT_TRUE(SingleInstance(folders.socket()).handOver({}, 100));
    // Up to 100 turns of 20 ms each, stopping once both tokens are in; these turns are what let
    // the listener read the two connections.
    for (int i = 0; i < 100 && tokens.size() < 2; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(tokens, (std::vector<QByteArray>{"launch-token_1", ""}));

    SingleInstance another(folders.socket());
    EXPECT_FALSE(another.listen()) << "a live socket is never taken over";
}
