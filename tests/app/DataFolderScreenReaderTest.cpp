#include "ChildApp.h"
#include "app/support/AtSpiSession.h"
#include "support/FullFileSystem.h"
#include "support/OtherUser.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <filesystem>

using lumetra::testing::AtSpiSession;
using lumetra::testing::AtSpiTest;
using lumetra::testing::ChildApp;
using Node = AtSpiSession::Node;

namespace {

const QString kNothingKept =
    QStringLiteral(" Nothing will be kept: settings changes and quota readings are not saved.");

QString dataFolder(const ChildApp& app) {
    return app.home() + QStringLiteral("/.local/share/Lumetra");
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

using DataFolderScreenReader = AtSpiTest;

} // namespace

// The whole program under Xvfb, read through the accessibility bus, with a file where its data folder
// should be: a case that stops root as much as anyone.
TEST_F(DataFolderScreenReader, AFileInTheFoldersPlaceIsReadOnEveryScreenAndLeftAsItIs) {
    m_app.environment().insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    const QString folder = dataFolder(m_app);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(folder).path()));
    const QByteArray notes = "the user's own notes, not a folder\n";
    {
        QFile file(folder);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(notes);
    }
    const auto before = lumetra::testing::fileStates(QFileInfo(folder).path().toStdString());
    QTemporaryDir errors;
    const QString errorFile = errors.filePath(QStringLiteral("stderr"));
    auto app =
        m_app.start({QStringLiteral("--preview")}, {.errorFile = errorFile, .prefix = {}, .program = {}});

    const QString notice = QStringLiteral("The data folder ") + folder +
                           QStringLiteral(" is a file, not a folder.") + kNothingKept;
    const QString label = QStringLiteral("label");
    // The first-run screen shows at every start of such a copy: it is read with the notice.
    auto nodes = m_session.treeWhen([&](const std::vector<Node>& read) {
        return AtSpiSession::has(read, label, notice) &&
               AtSpiSession::has(read, QStringLiteral("push button"), QStringLiteral("Done"));
    });
    ASSERT_TRUE(AtSpiSession::has(nodes, label, notice)) << AtSpiSession::text(nodes).toStdString();

    // Past it, the empty dashboard reads the notice too (the first-run choice cannot be saved, which
    // makes the state look at the folder again), and so do the settings.
    ASSERT_TRUE(m_session.press(QStringLiteral("push button"), QStringLiteral("Done")));
    nodes = m_session.treeWhen([&](const std::vector<Node>& read) {
        return AtSpiSession::has(read, label, notice) &&
               AtSpiSession::has(read, label, QStringLiteral("Nothing connected yet"));
    });
    EXPECT_TRUE(AtSpiSession::has(nodes, label, notice)) << AtSpiSession::text(nodes).toStdString();
    ASSERT_TRUE(m_session.press(QStringLiteral("push button"), QStringLiteral("Settings")));
    nodes = m_session.treeWhen([&](const std::vector<Node>& read) {
        return AtSpiSession::has(read, label, notice) &&
               AtSpiSession::has(read, QStringLiteral("push button"), QStringLiteral("Back"));
    });
    EXPECT_TRUE(AtSpiSession::has(nodes, label, notice)) << AtSpiSession::text(nodes).toStdString();

    // Standard error said it once, in the same words.
    const QByteArray said = readAll(errorFile);
    EXPECT_EQ(said.count((QStringLiteral("Lumetra: ") + notice + QLatin1Char('\n')).toUtf8()), 1)
        << said.data();
    EXPECT_EQ(app->state(), QProcess::Running) << "the copy runs on";

    // Nothing was written in the file's place or beside it.
    EXPECT_EQ(readAll(folder), notes);
    EXPECT_TRUE(QFileInfo(folder).isFile());
    EXPECT_EQ(lumetra::testing::fileStates(QFileInfo(folder).path().toStdString()), before);
}

// A data folder the user cannot write, as an ordinary user starts the program (root may write anywhere).
// The accessibility bus takes no one but its own user, so this copy is read on standard error, in its log
// and on disk. Standard error names what is not kept, once: without a journal nothing is, while a journal
// and lock that are there still take readings.
TEST(DataFolderProgram, AFolderThatCannotBeWrittenIsToldOnStandardErrorOnceAndLeftAsItIs) {
    const auto prefix = lumetra::testing::ordinaryUserPrefix();
    if (!prefix)
        GTEST_SKIP() << "setpriv is missing: the program cannot be started as an ordinary user";
    struct Case {
        const char* name;
        bool journal;
        QString said;
    };
    const Case cases[] = {
        {"no journal", false, QStringLiteral(" is not writable.") + kNothingKept},
        {"a journal and its lock", true,
         QStringLiteral(
             " is not writable. Settings changes, remembered accounts and forecast records are not "
             "saved; quota readings still are.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChildApp app;
        const QString folder = dataFolder(app);
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/logs")));
        const auto writeFile = [&](const QString& name, const QByteArray& bytes) {
            QFile file(folder + QLatin1Char('/') + name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        };
        writeFile(QStringLiteral("settings.json"), R"({"hasOnboarded": true, "retentionDays": 9})");
        if (c.journal) {
            writeFile(QStringLiteral("snapshots.ndjson"), "");
            writeFile(QStringLiteral("snapshots.ndjson.lock"), "");
        }
        const QString root = QFileInfo(app.home()).path();
        // Everything the copy needs is the ordinary user's own.
        ASSERT_EQ(lumetra::testing::handToOrdinaryUser(QFile::encodeName(root).toStdString()), "");
        ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        // The log folder stays writable: what the log says is read below.
        const auto kept = [&] {
            auto states = lumetra::testing::fileStates(folder.toStdString());
            std::erase_if(states,
                          [](const auto& entry) { return entry.first.parent_path().filename() == "logs"; });
            return states;
        };
        const auto before = kept();

        QStringList command;
        for (const std::string& part : *prefix)
            command << QString::fromStdString(part);
        app.environment().insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                                 QStringLiteral("unix:path=/nonexistent"));
        QTemporaryDir errors;
        const QString errorFile = errors.filePath(QStringLiteral("stderr"));
        const QString program =
            QString::fromStdString(lumetra::testing::programForOrdinaryUser(LUMETRA_BINARY).string());
        auto running = app.start({QStringLiteral("--preview")},
                                 {.errorFile = errorFile, .prefix = command, .program = program});

        const QByteArray line =
            (QStringLiteral("Lumetra: The data folder ") + folder + c.said + QLatin1Char('\n')).toUtf8();
        EXPECT_TRUE(ChildApp::waitFor([&] { return readAll(errorFile).contains(line); }, 60000))
            << readAll(errorFile).data();
        // The first scan's history cache could not be written either: the log says so; standard error,
        // which the folder's line has told, does not say it again.
        const QByteArray cacheLine = (folder +
                                      QStringLiteral("/usage-history-cache.json could not be "
                                                     "written: ") +
                                      folder + QStringLiteral(" is not writable."))
                                         .toUtf8();
        EXPECT_TRUE(ChildApp::waitFor([&] { return app.readLog().contains(cacheLine); }, 60000))
            << app.readLog().data();
        EXPECT_EQ(readAll(errorFile).count("Lumetra: "), 1) << readAll(errorFile).data();
        EXPECT_EQ(readAll(errorFile).count(line), 1);
        EXPECT_EQ(running->state(), QProcess::Running) << "the copy runs on";
        EXPECT_EQ(kept(), before);
        EXPECT_EQ(readAll(folder + QStringLiteral("/settings.json")),
                  R"({"hasOnboarded": true, "retentionDays": 9})");
        running.reset();
        QFile::setPermissions(folder,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
}

// The data folder on a small file system that is full: the first file the program cannot write is named
// on standard error once, with the full disk and what is not kept.
TEST(DataFolderProgram, AFullDiskIsToldOnStandardErrorWithTheFileItStopped) {
    ChildApp app;
    const QString folder = dataFolder(app);
    lumetra::testing::FullFileSystem disk(QFile::encodeName(folder).toStdString());
    if (!disk.failure().empty())
        GTEST_SKIP() << disk.failure();
    ASSERT_TRUE(app.writeSettings(R"({"hasOnboarded": true})"));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/logs")));
    ASSERT_TRUE(disk.fill());

    QTemporaryDir errors;
    const QString errorFile = errors.filePath(QStringLiteral("stderr"));
    app.environment().insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                             QStringLiteral("unix:path=/nonexistent"));
    auto running =
        app.start({QStringLiteral("--preview")}, {.errorFile = errorFile, .prefix = {}, .program = {}});
    const QByteArray line =
        (QStringLiteral("Lumetra: ") + folder +
         QStringLiteral("/usage-history-cache.json could not be written: the disk is full. "
                        "The token history is read again from the transcripts at each "
                        "start.\n"))
            .toUtf8();
    EXPECT_TRUE(ChildApp::waitFor([&] { return readAll(errorFile).contains(line); }, 60000))
        << readAll(errorFile).data();
    EXPECT_EQ(readAll(errorFile).count(line), 1);
    EXPECT_FALSE(readAll(errorFile).contains("The data folder")) << "the folder itself is usable";
    EXPECT_EQ(running->state(), QProcess::Running) << "the copy runs on";
    running.reset();
}
