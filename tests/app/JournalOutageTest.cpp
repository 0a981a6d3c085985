#include "ChildApp.h"
#include "core/Models/UsageSnapshot.h"
#include "core/Utilities/JSONLines.h"
#include "support/FullFileSystem.h"
#include "support/OtherUser.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <chrono>
#include <iostream>
#include <thread>

using lumetra::testing::ChildApp;
using lumetra::testing::FullFileSystem;
using nlohmann::json;

// The whole program while its journal takes no writes for more than a minute, with a stand-in Codex
// app-server sending five updates a second, each with a reset time of its own so that each is a reading
// the journal keeps. Two copies run side by side: one as an ordinary user with the lock file left by
// another user (mode 0600), one as root with its data folder on a small file system filled up. Then the
// cause goes: every reading of the outage reaches the journal, in order, and the log grew by a few lines.

namespace {

constexpr int kUpdates = 500; // 100 s of them
constexpr double kGap = 0.2;
// How long the journal takes no writes: past the minute, so that the log's minute line shows.
constexpr auto kOutage = std::chrono::seconds(75);

// The stand-in's script: after the first read, the updates; each later read is answered plainly.
json script(double firstReset) {
    const auto bucket = [&](int i) {
        return json{
            {"limitId", "codex"},
            {"planType", "plus"},
            {"primary",
             {{"usedPercent", i % 90}, {"windowDurationMins", 300}, {"resetsAt", firstReset + 120.0 * i}}}};
    };
    json first = json::array();
    first.push_back(R"({"id":{id},"result":)" + json{{"rateLimits", bucket(-1)}}.dump() + "}\n");
    for (int i = 0; i < kUpdates; ++i) {
        first.push_back({{"sleep", kGap}});
        first.push_back(
            json{{"method", "account/rateLimits/updated"}, {"params", {{"rateLimits", bucket(i)}}}}.dump() +
            "\n");
    }
    json later = json::array({R"({"id":{id},"result":)" + json{{"rateLimits", bucket(-1)}}.dump() + "}\n"});
    return {{"replies", {{"account/rateLimits/read", json::array({first, later})}}}};
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// One copy of the program and what the test watches of it.
struct Copy {
    explicit Copy(const char* what) : name(what) {}

    const char* name;
    ChildApp app{QStringLiteral("offscreen")};
    QString folder;
    // The log line of the failure the outage causes.
    QByteArray failure;
    // What standard error says of it, once: the file and the reason.
    QByteArray told;
    QString errors;
    std::function<void()> endOutage;
    std::shared_ptr<QProcess> process;
    qsizetype linesAtFailure = -1;
    std::optional<std::chrono::steady_clock::time_point> failingSince;
    qsizetype linesAtEnd = -1;

    QString log() const { return folder + QStringLiteral("/logs/app.log"); }
    qsizetype logLines() const { return readAll(log()).count('\n'); }
    // The update numbers of the journal's readings, in file order.
    std::vector<int> updatesWritten(double firstReset) const {
        std::vector<int> numbers;
        const QByteArray text = readAll(folder + QStringLiteral("/snapshots.ndjson"));
        for (const auto& s : lumetra::JSONLines::decodeLines<lumetra::UsageSnapshot>(
                 std::string_view(text.constData(), std::size_t(text.size())),
                 lumetra::UsageSnapshot::fromJson)) {
            if (!s.resetAt)
                continue;
            const double at = lumetra::toUnixSeconds(*s.resetAt) - firstReset;
            if (at >= 0)
                numbers.push_back(int(std::lround(at / 120.0)));
        }
        return numbers;
    }
};

} // namespace

TEST(JournalOutage, EveryReadingOfAnOutageIsWrittenOnceTheJournalTakesWritesAndTheLogStaysShort) {
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        GTEST_SKIP() << "python3 runs the stand-in Codex app-server";
    const auto prefix = lumetra::testing::ordinaryUserPrefix();
    if (!prefix || !lumetra::testing::ordinaryUserIsSomeoneElse())
        GTEST_SKIP() << "the test must run as root with setpriv to leave a lock file of another user";

    const double firstReset = double(QDateTime::currentSecsSinceEpoch()) + 3600.0;
    Copy locked("lock file of another user");
    Copy full("full disk");
    for (Copy* copy : {&locked, &full}) {
        copy->folder = copy->app.home() + QStringLiteral("/.local/share/Lumetra");
        const QString scriptFile = copy->app.home() + QStringLiteral("/fake-codex.json");
        ASSERT_TRUE(writeFile(scriptFile, QByteArray::fromStdString(script(firstReset).dump())));
        ASSERT_TRUE(writeFile(copy->app.home() + QStringLiteral("/.codex/auth.json"),
                              R"({"tokens":{"account_id":"acct-1","access_token":"token-1"}})"));
        ASSERT_TRUE(copy->app.writeSettings(R"({"hasOnboarded": true, "enabledProviders": ["codex"]})"));
        // A copy of the stand-in in the home: the ordinary user may not reach a checkout kept private.
        const QString bin = copy->app.home() + QStringLiteral("/bin");
        ASSERT_TRUE(QDir().mkpath(bin));
        ASSERT_TRUE(QFile::copy(QStringLiteral(LUMETRA_SOURCE_DIR "/tests/fixtures/fake-codex/codex"),
                                bin + QStringLiteral("/codex")));
        ASSERT_TRUE(QFile::setPermissions(bin + QStringLiteral("/codex"),
                                          QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                              QFileDevice::ExeOther | QFileDevice::ReadGroup |
                                              QFileDevice::ExeGroup));
        auto& environment = copy->app.environment();
        environment.insert(QStringLiteral("PATH"),
                           bin + QLatin1Char(':') + environment.value(QStringLiteral("PATH")));
        environment.insert(QStringLiteral("FAKE_CODEX_SCRIPT"), scriptFile);
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                           QStringLiteral("unix:path=/nonexistent"));
    }

    // The lock file a run as root left behind; everything else is the ordinary user's, who runs the copy.
    const QString lockFile = locked.folder + QStringLiteral("/snapshots.ndjson.lock");
    ASSERT_TRUE(writeFile(lockFile, ""));
    ASSERT_TRUE(QFile::setPermissions(lockFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    ASSERT_EQ(lumetra::testing::handToOrdinaryUser(QFileInfo(locked.app.home()).path().toStdString(),
                                                   lockFile.toStdString()),
              "");
    locked.failure = "Snapshot lock unavailable (errno 13); history preserved.";
    locked.told = "Lumetra: " + lockFile.toUtf8() + " belongs to another user. Quota readings are held";
    locked.endOutage = [&] { QFile::remove(lockFile); };

    // The data folder on a small file system of its own, full; the log kept beside it, so that it is read.
    FullFileSystem disk(full.folder.toStdString(), 1024 * 1024);
    if (!disk.failure().empty())
        GTEST_SKIP() << disk.failure() << ": no full disk to write to";
    const QString outside = full.app.home() + QStringLiteral("/logs-outside");
    ASSERT_TRUE(QDir().mkpath(outside));
    ASSERT_TRUE(QFile::link(outside, full.folder + QStringLiteral("/logs")));
    ASSERT_TRUE(writeFile(full.folder + QStringLiteral("/snapshots.ndjson"), ""));
    ASSERT_TRUE(writeFile(full.folder + QStringLiteral("/snapshots.ndjson.lock"), ""));
    ASSERT_TRUE(disk.fill());
    full.failure = "Snapshot write failed (errno 28); incomplete tail retained.";
    full.told = "Lumetra: " + full.folder.toUtf8() +
                "/snapshots.ndjson could not be written: the disk is full. Quota readings are held";
    full.endOutage = [&] { disk.free(); };

    QStringList command;
    for (const std::string& part : *prefix)
        command << QString::fromStdString(part);
    const QString program =
        QString::fromStdString(lumetra::testing::programForOrdinaryUser(LUMETRA_BINARY).string());
    QTemporaryDir errors;
    ASSERT_TRUE(errors.isValid());
    locked.errors = errors.filePath(QStringLiteral("locked"));
    full.errors = errors.filePath(QStringLiteral("full"));
    locked.process =
        locked.app.start({}, {.errorFile = locked.errors, .prefix = command, .program = program});
    full.process = full.app.start({}, {.errorFile = full.errors, .prefix = {}, .program = {}});

    // The outage lasts from each copy's first failure line until the test ends it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(150);
    const auto outageOver = [](const Copy& copy) { return copy.linesAtEnd >= 0; };
    while (!(outageOver(locked) && outageOver(full)) && std::chrono::steady_clock::now() < deadline) {
        for (Copy* copy : {&locked, &full}) {
            const auto now = std::chrono::steady_clock::now();
            if (!copy->failingSince && readAll(copy->log()).contains(copy->failure)) {
                copy->failingSince = now;
                copy->linesAtFailure = copy->logLines();
            } else if (copy->failingSince && copy->linesAtEnd < 0 && now - *copy->failingSince >= kOutage) {
                copy->linesAtEnd = copy->logLines();
                copy->endOutage();
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    for (Copy* copy : {&locked, &full})
        ASSERT_TRUE(outageOver(*copy)) << copy->name << ": no failure was logged\n"
                                       << readAll(copy->log()).data();

    std::vector<int> all(kUpdates);
    for (int i = 0; i < kUpdates; ++i)
        all[std::size_t(i)] = i;
    for (Copy* copy : {&locked, &full}) {
        SCOPED_TRACE(copy->name);
        EXPECT_TRUE(
            ChildApp::waitFor([&] { return copy->updatesWritten(firstReset).size() >= all.size(); }, 90000));
        EXPECT_EQ(copy->updatesWritten(firstReset), all) << "every update of the outage, once, in order";
        const QByteArray log = readAll(copy->log());
        const QList<QByteArray> lines = log.split('\n');
        qsizetype again = 0;
        for (qsizetype i = copy->linesAtFailure; i < copy->linesAtEnd && i < lines.size(); ++i)
            if (lines[i].contains(copy->failure + " (again "))
                ++again;
        EXPECT_GE(again, 1) << "the failure is told again after a minute, with its count";
        EXPECT_LE(copy->linesAtEnd - copy->linesAtFailure, 30) << log.data();
        EXPECT_TRUE(ChildApp::waitFor([&] {
            return readAll(copy->log()).contains("Ended: " + copy->failure);
        })) << log.data();
        const QByteArray said = readAll(copy->errors);
        EXPECT_EQ(said.count(copy->told), 1) << "the file and the reason, once, on standard error:\n"
                                             << said.data();
        std::cout << "[ measured ] " << copy->name << ": the log grew by "
                  << copy->linesAtEnd - copy->linesAtFailure + 1 << " lines over "
                  << std::chrono::duration_cast<std::chrono::seconds>(kOutage).count()
                  << " s of failure (from its first failure line); "
                  << copy->updatesWritten(firstReset).size()
                  << " readings of the stand-in's updates in the journal\n";
    }
    locked.process.reset();
    full.process.reset();
}
