#include "ChildApp.h"
#include "app/support/AtSpiSession.h"
#include "core/Storage/SnapshotStore.h"
#include "support/Readings.h"
#include "support/UsageLogLines.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

using lumetra::testing::AtSpiSession;
using lumetra::testing::AtSpiTest;
using lumetra::testing::ChildApp;
using Node = AtSpiSession::Node;
using namespace lumetra;

namespace {

// "2026-12-17" of a moment in UTC, the zone the tests run in.
QString dayKey(Date at) {
    return QDateTime::fromSecsSinceEpoch(qint64(toUnixSeconds(at)), QTimeZone::utc())
        .toString(QStringLiteral("yyyy-MM-dd"));
}

Date startOfDay(Date at) {
    const double seconds = toUnixSeconds(at);
    return fromUnixSeconds(seconds - std::fmod(seconds, 86400.0));
}

bool has(const std::vector<Node>& nodes, const QString& role, const QString& pattern) {
    const QRegularExpression expression(QStringLiteral("^(?:") + pattern + QStringLiteral(")$"));
    return std::any_of(nodes.begin(), nodes.end(), [&](const Node& node) {
        return node.role == role && expression.match(node.name).hasMatch();
    });
}

} // namespace

using HistoryCardsScreenReader = AtSpiTest;

// The whole program under Xvfb over two weeks of Claude Code transcripts and a journal of Claude readings,
// read through the accessibility bus: the daily-usage card's seven days ending today, the average, the
// trend row and the forecast card.
TEST_F(HistoryCardsScreenReader, ReadsDailyUsageTrendAndForecastFromLocalHistory) {
    m_app.environment().insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
    m_app.environment().insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));

    const Date now = std::chrono::system_clock::now();
    const Date today = startOfDay(now);
    // One message a day over the last fourteen days but for the day before yesterday; today's lies
    // between midnight and now.
    std::string transcript;
    for (int day = 13; day >= 0; --day) {
        if (day == 2)
            continue;
        const Date at = day == 0 ? addSeconds(today, secondsBetween(today, now) / 2)
                                 : addSeconds(today, -86400.0 * day + 12 * 3600);
        transcript += lumetra::testing::claudeLine("msg_" + std::to_string(day), at,
                                                   (day < 7 ? 900'000 : 400'000) + 37'000 * day, 4'000,
                                                   std::string("claude-sonnet-4-5"));
    }
    const QString projects = m_app.home() + QStringLiteral("/.claude/projects/-home-me-work");
    QDir().mkpath(projects);
    QFile file(projects + QStringLiteral("/m_session.jsonl"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(transcript.data(), qint64(transcript.size()));
    file.close();

    // The seven-day window's readings of the last two days, every quarter of an hour.
    const QString data = m_app.home() + QStringLiteral("/.local/share/Lumetra");
    QDir().mkpath(data);
    const std::vector<UsageSnapshot> readings = lumetra::testing::claudeWeekReadings(now);
    SnapshotStore((data + QStringLiteral("/snapshots.ndjson")).toStdString()).append(readings);
    QFile settings(data + QStringLiteral("/settings.json"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write(R"({"hasOnboarded": true, "enabledProviders": ["claude"]})");
    settings.close();

    auto running = m_app.start({QStringLiteral("--preview")});
    std::vector<Node> nodes;
    const QString dayPattern = QStringLiteral("\\d{4}-\\d{2}-\\d{2}: (no usage|.+ tokens)");
    ChildApp::waitFor(
        [&] {
            nodes = m_session.tree();
            return AtSpiSession::names(nodes, dayPattern).size() == 7 &&
                   has(nodes, QStringLiteral("heading"), QStringLiteral("Trend \u00B7 this week vs last"));
        },
        90000);
    const std::string tree = AtSpiSession::text(nodes).toStdString();

    ASSERT_TRUE(has(nodes, QStringLiteral("heading"), QStringLiteral("Daily usage"))) << tree;
    // Seven day columns in reading order, the last one today; the day without messages reads so.
    std::vector<QString> expected;
    for (int day = 6; day >= 0; --day)
        expected.push_back(dayKey(addSeconds(today, -86400.0 * day)));
    std::vector<QString> read;
    for (const QString& name : AtSpiSession::names(nodes, dayPattern))
        read.push_back(name.left(10));
    EXPECT_EQ(read, expected) << tree;
    EXPECT_EQ(
        AtSpiSession::names(nodes, QRegularExpression::escape(expected[4]) + QStringLiteral(": no usage"))
            .size(),
        1u)
        << tree;
    EXPECT_EQ(
        AtSpiSession::names(nodes, QRegularExpression::escape(expected[6]) + QStringLiteral(": .+ tokens"))
            .size(),
        1u)
        << tree;
    // The provider's line with its average per active day.
    EXPECT_EQ(
        AtSpiSession::names(nodes, QStringLiteral("Claude Code, avg [0-9.]+[KMB]?/day( \u00B7 .+)?")).size(),
        1u)
        << tree;
    EXPECT_TRUE(has(nodes, QStringLiteral("label"), QStringLiteral("This computer's local logs only\\..*")))
        << tree;

    // The trend row: this week's tokens and the change against last week.
    EXPECT_EQ(
        AtSpiSession::names(nodes, QStringLiteral("Claude Code, [0-9.]+[KMB]? this week, (new|[+-]?\\d+%)"))
            .size(),
        1u)
        << tree;

    // The forecast card: its title a heading, and its chart one image named with its summary.
    EXPECT_TRUE(has(nodes, QStringLiteral("heading"),
                    QStringLiteral("Claude Code (5-hour|7-day|Weekly|Monthly) range")))
        << tree;
    EXPECT_TRUE(has(nodes, QStringLiteral("image"), QStringLiteral("Usage and forecast chart\\. .+")))
        << tree;
}
