#include "core/Storage/SnapshotStore.h"
#include "core/Platform/Crypto.h"
#include "core/Platform/Files.h"
#include "core/Platform/SerialQueue.h"
#include "core/Platform/WriteOutcomes.h"
#include "core/Utilities/AppLogger.h"
#include "core/Utilities/JSONLines.h"
#include "core/Utilities/Shell.h"
#include "support/FlockCalls.h"
#include "support/JournalLockHolder.h"
#include "support/FullFileSystem.h"
#include "support/OtherUser.h"
#include "support/TempHome.h"
#include "support/UnusualFiles.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <span>
#include <thread>

using namespace lumetra;
using lumetra::testing::FullFileSystem;
using lumetra::testing::JournalLockHolder;
namespace FlockCalls = lumetra::testing::FlockCalls;
using lumetra::testing::readText;
using lumetra::testing::TempHome;
namespace fs = std::filesystem;

namespace {

// The store's lock-wait clock in these tests: a pause takes no real time, it moves the time on by the
// pause and then calls `onPause` (which can, say, let the other process go at a chosen time). So a test
// says how long the store waited, and that it went on trying, without timing it. Once told the closing
// thread, the clock notes when closing began (the first time that thread reads it), and it can hold pauses
// until then, so that the time does not run ahead of the closing.
class SteppedWaitClock final : public WaitClock {
public:
    TimePoint now() const override {
        std::lock_guard lock(m_mutex);
        if (m_closer && *m_closer == std::this_thread::get_id()) {
            m_closer.reset();
            m_closingAt = m_now;
            m_changed.notify_all();
        }
        return m_now;
    }
    void sleepFor(Duration pause) const override {
        std::function<void(Duration)> hook;
        Duration at;
        {
            std::unique_lock lock(m_mutex);
            if (m_holdUntilClosing)
                m_changed.wait_for(lock, std::chrono::seconds(60), [&] { return m_closingAt.has_value(); });
            m_now += pause;
            ++m_pauses;
            hook = m_onPause;
            at = m_now - TimePoint();
        }
        if (hook)
            hook(at);
    }

    // Time since the clock's start.
    double seconds() const { return std::chrono::duration<double>(now() - TimePoint()).count(); }
    int pauses() const {
        std::lock_guard lock(m_mutex);
        return m_pauses;
    }
    // Called after each pause with the time since the clock's start; set it before the store waits.
    void onPause(std::function<void(Duration)> hook) { m_onPause = std::move(hook); }
    // Closing begins when `thread` first reads the clock; with `hold`, pauses wait for that.
    void closingOn(std::thread::id thread, bool hold) {
        std::lock_guard lock(m_mutex);
        m_closer = thread;
        m_holdUntilClosing = hold;
    }
    std::optional<double> closingAt() const {
        std::lock_guard lock(m_mutex);
        if (!m_closingAt)
            return std::nullopt;
        return std::chrono::duration<double>(*m_closingAt - TimePoint()).count();
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    mutable TimePoint m_now;
    mutable int m_pauses = 0;
    mutable std::optional<std::thread::id> m_closer;
    mutable std::optional<TimePoint> m_closingAt;
    bool m_holdUntilClosing = false;
    std::function<void(Duration)> m_onPause;
};

const Date kNow = fromUnixSeconds(1'772'352'000); // 2026-03-01T08:00:00Z

UsageSnapshot reading(Provider provider, WindowKind window, double secondsBeforeNow, double used = 40) {
    UsageSnapshot s;
    s.id = Crypto::randomUUID();
    s.provider = provider;
    s.timestamp = addSeconds(kNow, -secondsBeforeNow);
    s.windowKind = window;
    s.usedPercent = used;
    s.remainingPercent = 100 - used;
    s.source = provider == Provider::claude ? "claude.oauth" : "codex.app-server";
    s.sourceConfidence = SourceConfidence::high;
    return s;
}

std::string line(const UsageSnapshot& s) {
    return *JSONLines::encodeLine(s.toJson()) + "\n";
}

std::vector<double> usedOf(const SnapshotList& list) {
    std::vector<double> used;
    for (const auto& s : list)
        used.push_back(s.usedPercent);
    return used;
}

struct Journal {
    TempHome home;
    ManualClock clock{kNow};
    SteppedWaitClock waits;
    fs::path path = home.dataFolder() / "snapshots.ndjson";
    SnapshotStore store{path, clock, nullptr, waits};

    void write(const std::string& text) const {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
    }
    void add(const std::string& text) const {
        std::ofstream out(path, std::ios::binary | std::ios::app);
        out << text;
    }
    std::string text() const { return readText(path); }
};

// A real second process speaking the journal's locking rules.
std::string python(const std::string& script, const std::vector<std::string>& args = {}) {
    auto python3 = Shell::which("python3");
    if (!python3)
        return "<no python3>";
    std::vector<std::string> argv = {"-c", script};
    argv.insert(argv.end(), args.begin(), args.end());
    auto result = Shell::run(*python3, argv, std::chrono::seconds(20));
    return result ? result->output + result->errorOutput : "<failed>";
}

const char* const kAppendUnderLock = R"(
import fcntl, os, sys
journal = sys.argv[1]
fd = os.open(journal + ".lock", os.O_RDWR | os.O_CREAT, 0o600)
fcntl.flock(fd, fcntl.LOCK_EX)
with open(journal, "a") as f:
    f.write(sys.argv[2])
fcntl.flock(fd, fcntl.LOCK_UN)
)";

const char* const kHoldLock = R"(
import fcntl, os, sys, time
journal = sys.argv[1]
fd = os.open(journal + ".lock", os.O_RDWR | os.O_CREAT, 0o600)
fcntl.flock(fd, fcntl.LOCK_EX)
open(sys.argv[2], "w").close()
time.sleep(2)
)";

void requirePython() {
    if (!Shell::which("python3"))
        GTEST_SKIP() << "python3 is not installed; the cross-process journal tests need it";
}

} // namespace

TEST(SnapshotStore, AppendsAndReadsBackInFileOrder) {
    Journal j;
    auto a = reading(Provider::claude, WindowKind::fiveHour, 60, 10);
    auto b = reading(Provider::codex, WindowKind::weekly, 120, 20);
    auto c = reading(Provider::claude, WindowKind::fiveHour, 90, 30); // older, appended later
    j.store.append(a);
    j.store.append(std::vector<UsageSnapshot>{b, c});
    EXPECT_EQ(j.store.all().copy(), (std::vector<UsageSnapshot>{a, b, c}));
    EXPECT_EQ(j.text(), line(a) + line(b) + line(c));
    EXPECT_EQ(j.store.latest(Provider::claude, WindowKind::fiveHour), a);
    EXPECT_EQ(usedOf(j.store.snapshots(Provider::claude, WindowKind::fiveHour)),
              (std::vector<double>{30, 10}));
    EXPECT_EQ(j.store.latest(Provider::grok, WindowKind::monthly), std::nullopt);

    // A value that cannot be encoded writes nothing at all.
    auto bad = reading(Provider::claude, WindowKind::fiveHour, 0);
    bad.usedPercent = std::numeric_limits<double>::infinity();
    j.store.append(bad);
    EXPECT_EQ(j.store.all().size(), 3u);
}

// A list handed out stays as it was while the journal grows, and the readings it shows are never copied
// or moved: each later list shows them at the same addresses, before the new ones.
TEST(SnapshotStore, ListsHandedOutKeepTheirReadingsWhereTheyAreWhileTheJournalGrows) {
    Journal j;
    j.write(line(reading(Provider::codex, WindowKind::fiveHour, 0, 0)));
    std::vector<SnapshotList> held{j.store.all()};
    int written = 1;
    // Appended by another writer, then by the store itself, across more than one block of readings.
    for (const int batch : {1, 700, 1, 1500, 30}) {
        std::string text;
        for (int i = 0; i < batch; ++i)
            text += line(reading(Provider::codex, WindowKind::fiveHour, 0, written + i));
        written += batch;
        j.add(text);
        held.push_back(j.store.all());
    }
    j.store.append(reading(Provider::claude, WindowKind::sevenDay, 0, 5));
    held.push_back(j.store.all());

    const SnapshotList& last = held.back();
    ASSERT_EQ(last.size(), std::size_t(written) + 1);
    for (const SnapshotList& list : held) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            ASSERT_EQ(&list[i], &last[i]) << "reading " << i << " of a list of " << list.size();
            ASSERT_EQ(list[i].usedPercent, double(i == std::size_t(written) ? 5 : i));
        }
    }

    // A rewrite that drops readings gives new lists; the ones held keep what they showed.
    j.clock.set(addSeconds(kNow, 40 * 86400.0));
    j.store.append(reading(Provider::claude, WindowKind::sevenDay, -40 * 86400.0, 6));
    ASSERT_TRUE(j.store.maintain(30, false));
    EXPECT_EQ(usedOf(j.store.all()), (std::vector<double>{6}));
    EXPECT_EQ(held.back().size(), std::size_t(written) + 1);
    EXPECT_EQ(held.back().back().usedPercent, 5);
}

TEST(SnapshotStore, EqualTimestampsKeepFileOrder) {
    Journal j;
    auto first = reading(Provider::codex, WindowKind::fiveHour, 100, 1);
    auto second = reading(Provider::codex, WindowKind::fiveHour, 100, 2);
    auto newer = reading(Provider::codex, WindowKind::fiveHour, 50, 3);
    j.write(line(newer) + line(first) + line(second));
    EXPECT_EQ(j.store.latest(Provider::codex, WindowKind::fiveHour), newer);
    EXPECT_EQ(usedOf(j.store.snapshots(Provider::codex, WindowKind::fiveHour)),
              (std::vector<double>{1, 2, 3}));
    j.write(line(first) + line(second));
    EXPECT_EQ(j.store.latest(Provider::codex, WindowKind::fiveHour), second);
}

TEST(SnapshotStore, SkipsUndecodableAndBlankLines) {
    Journal j;
    auto a = reading(Provider::claude, WindowKind::fiveHour, 10, 10);
    auto b = reading(Provider::claude, WindowKind::sevenDay, 10, 20);
    j.write(line(a) + "not json\n   \t\n\n{\"id\":\"x\"}\r\n" + line(b));
    EXPECT_EQ(usedOf(j.store.all()), (std::vector<double>{10, 20}));
}

TEST(SnapshotStore, ReadsOnlyWhatAnotherProcessAppended) {
    requirePython();
    Journal j;
    auto a = reading(Provider::claude, WindowKind::fiveHour, 30, 10);
    j.write(line(a));
    ASSERT_EQ(j.store.all().size(), 1u);
    // Damage the consumed line in place (same file, same size): an incremental read never sees it.
    std::string damaged = j.text();
    damaged[0] = 'X';
    {
        std::fstream f(j.path, std::ios::in | std::ios::out | std::ios::binary);
        f.write(damaged.data(), 1);
    }
    auto b = reading(Provider::codex, WindowKind::fiveHour, 20, 20);
    auto c = reading(Provider::codex, WindowKind::weekly, 10, 30);
    EXPECT_EQ(python(kAppendUnderLock, {j.path.string(), line(b) + line(c)}), "");
    EXPECT_EQ(j.store.all().copy(), (std::vector<UsageSnapshot>{a, b, c}));
    // A list handed out earlier is never changed by a later read.
    SnapshotList held = j.store.all();
    j.add(line(a));
    EXPECT_EQ(held.size(), 3u);
    EXPECT_EQ(j.store.all().size(), 4u);
}

TEST(SnapshotStore, PartialLastLineWaitsForItsLineFeed) {
    Journal j;
    auto a = reading(Provider::claude, WindowKind::fiveHour, 30, 10);
    auto b = reading(Provider::claude, WindowKind::fiveHour, 20, 20);
    std::string bLine = line(b);
    j.write(line(a) + bLine.substr(0, 40));
    EXPECT_EQ(usedOf(j.store.all()), (std::vector<double>{10}));
    // Maintenance leaves a journal that ends mid-line alone.
    std::string before = j.text();
    j.store.maintain(30, true);
    EXPECT_EQ(j.text(), before);
    j.add(bLine.substr(40));
    EXPECT_EQ(usedOf(j.store.all()), (std::vector<double>{10, 20}));
}

TEST(SnapshotStore, AppendAfterAFragmentStartsANewLine) {
    // A failed write left half a record; the next reading must not be glued onto it and lost.
    Journal j;
    auto a = reading(Provider::claude, WindowKind::fiveHour, 30, 10);
    auto b = reading(Provider::claude, WindowKind::fiveHour, 20, 20);
    j.write(line(a) + "{\"id\":\"broken");
    j.store.append(b);
    EXPECT_EQ(j.text(), line(a) + "{\"id\":\"broken\n" + line(b));
    EXPECT_EQ(usedOf(j.store.all()), (std::vector<double>{10, 20}));
    // The fragment is kept by maintenance as an undecodable line, after the records.
    j.store.maintain(30, true);
    EXPECT_EQ(j.text(), line(a) + line(b) + "{\"id\":\"broken\n");
}

TEST(SnapshotStore, ReloadsAReplacedShortenedOrMissingJournal) {
    Journal j;
    auto a = reading(Provider::claude, WindowKind::fiveHour, 30, 10);
    auto b = reading(Provider::claude, WindowKind::fiveHour, 20, 20);
    auto c = reading(Provider::claude, WindowKind::fiveHour, 10, 30);
    j.write(line(a) + line(b));
    ASSERT_EQ(j.store.all().size(), 2u);

    ASSERT_TRUE(Files::writeAtomic(j.path, line(c) + line(b))); // another writer's atomic rewrite
    EXPECT_EQ(usedOf(j.store.all()), (std::vector<double>{30, 20}));

    j.write(line(a)); // truncated in place to fewer bytes than consumed
    EXPECT_EQ(usedOf(j.store.all()), (std::vector<double>{10}));

    fs::remove(j.path);
    EXPECT_TRUE(j.store.all().empty());
    fs::create_directory(j.path); // present but unreadable as a file
    EXPECT_TRUE(j.store.all().empty());
}

TEST(SnapshotStore, UnreadableJournalIsReportedOnceAndNeverRewritten) {
    using namespace lumetra::testing;
    const std::string warning = "WARN Snapshot journal could not be read (";
    for (SpecialFile kind : kUnusualFiles) {
        Journal j;
        auto a = reading(Provider::claude, WindowKind::fiveHour, 30, 10);
        j.write(line(a));
        ASSERT_EQ(j.store.all().size(), 1u) << name(kind);

        makeSpecialFile(kind, j.path);
        const std::string kind0 = kindAt(j.path);
        EXPECT_TRUE(finishesWithin(
            [&] {
                EXPECT_TRUE(j.store.all().empty()) << name(kind);
                j.store.maintain(30, true);
                EXPECT_TRUE(j.store.all().empty()) << name(kind);
            },
            {j.path}))
            << name(kind) << ": a read waited on the file";
        EXPECT_EQ(kindAt(j.path), kind0) << name(kind) << ": a failed read is no empty journal to rewrite";
        EXPECT_EQ(lumetra::testing::logCount(j.home, warning), 1)
            << name(kind) << ": once, however often it is read";

        // Readable again, then not: the next failure is worth a line again.
        fs::remove_all(j.path);
        j.write(line(a));
        EXPECT_EQ(j.store.all().size(), 1u) << name(kind);
        makeSpecialFile(kind, j.path);
        EXPECT_TRUE(finishesWithin([&] { j.store.all(); }, {j.path})) << name(kind);
        EXPECT_EQ(lumetra::testing::logCount(j.home, warning), 2) << name(kind);
    }
}

TEST(SnapshotStore, LinesLongerThanAReadBlockAndAnUnfinishedTail) {
    // Lines of several MiB, complete and unfinished, on the first read and on incremental ones.
    Journal j;
    auto a = reading(Provider::claude, WindowKind::fiveHour, 40, 10);
    auto huge = reading(Provider::claude, WindowKind::fiveHour, 30, 20);
    huge.modelDisplayName = std::string(size_t(3) << 20, 'm');
    auto b = reading(Provider::codex, WindowKind::weekly, 20, 30);
    auto c = reading(Provider::codex, WindowKind::weekly, 10, 40);
    c.modelDisplayName = std::string(size_t(5) << 20, 'n');
    const std::string cLine = line(c);
    const size_t cut = size_t(4) << 20;

    j.write(line(a) + line(huge) + line(b) + cLine.substr(0, cut));
    EXPECT_EQ(usedOf(j.store.all()), (std::vector<double>{10, 20, 30}));
    j.add(cLine.substr(cut, 100)); // still unfinished
    EXPECT_EQ(usedOf(j.store.all()), (std::vector<double>{10, 20, 30}));
    j.add(cLine.substr(cut + 100) + line(a));
    EXPECT_EQ(j.store.all().copy(), (std::vector<UsageSnapshot>{a, huge, b, c, a}));

    SnapshotStore fresh(j.path, j.clock);
    EXPECT_EQ(fresh.all().copy(), (std::vector<UsageSnapshot>{a, huge, b, c, a}));
}

TEST(SnapshotStore, ALargeJournalReadsInFileOrderWhereverItIsCut) {
    // Large enough to be decoded on several threads: the records, their order and the bytes taken must
    // be those of a plain line-by-line read, with every kind of line near any cut.
    Journal j;
    std::string file;
    std::vector<UsageSnapshot> expected;
    for (int i = 0; i < 40000; ++i) {
        auto s = reading(i % 2 ? Provider::codex : Provider::claude, WindowKind::weekly, i, i % 100);
        s.limitName = "limit " + std::to_string(i);
        if (i % 9973 == 0)
            s.modelDisplayName = std::string(size_t(600) << 10, 'm'); // longer than a read
        file += line(s);
        expected.push_back(s);
        if (i % 997 == 0)
            file += "not json\n\n  \t\n";
        if (i % 1499 == 0) {
            // Two records split by a carriage return alone are two lines.
            auto t = reading(Provider::grok, WindowKind::monthly, i, 50);
            std::string both = line(t);
            both.back() = '\r';
            file += both + line(t);
            expected.insert(expected.end(), {t, t});
        }
    }
    auto tail = reading(Provider::codex, WindowKind::fiveHour, 0, 99);
    const std::string tailLine = line(tail);
    ASSERT_GT(file.size(), size_t(12) << 20);
    j.write(file + tailLine.substr(0, 100));

    SnapshotList all = j.store.all();
    ASSERT_EQ(all.size(), expected.size());
    EXPECT_TRUE(all.copy() == expected);
    // Only whole lines were taken: the unfinished one is read once it ends.
    j.add(tailLine.substr(100));
    expected.push_back(tail);
    EXPECT_TRUE(j.store.all().copy() == expected);
}

TEST(SnapshotStore, ALockHeldElsewhereNeverBlocksLong) {
    requirePython();
    Journal j;
    auto a = reading(Provider::claude, WindowKind::fiveHour, 30, 10);
    j.write(line(a));
    ASSERT_EQ(j.store.all().size(), 1u);
    j.add(line(reading(Provider::claude, WindowKind::fiveHour, 20, 20))); // not yet consumed

    std::string before = j.text();

    // A step that must not wait at all says so by trying the lock once; one that waits briefly waits at
    // least its half second, trying the lock after each pause, and gives up well before the 2 s hold ends.
    // The time is the store's wait clock's, so load cannot decide it.
    struct Step {
        const char* name;
        std::function<void()> run;
        double minSeconds, maxSeconds;
        std::optional<std::string> logged;
        std::optional<int> lockTries = std::nullopt;
    };
    const std::string busy = "Snapshot lock busy or failed; history preserved. Retry on the next refresh.";
    const Step first[] = {
        {"maintain", [&] { j.store.maintain(30, true); }, 0.0, 0.0, std::nullopt, 1},
        {"append", [&] { j.store.append(reading(Provider::codex, WindowKind::weekly, 0)); }, 0.45, 1.0, busy},
        // The reading the journal did not take is held, after those read. The same failure again within
        // the minute is counted, not logged.
        {"all",
         [&] {
             EXPECT_EQ(usedOf(j.store.all()), (std::vector<double>{10, 40}));
         },
         0.45, 1.0, std::nullopt},
    };
    const Step second[] = {
        {"reset", [&] { EXPECT_FALSE(j.store.reset()); }, 0.45, 1.0, std::nullopt},
    };
    // Each session: another process takes the exclusive lock and keeps it for 2 s.
    int session = 0;
    for (const auto& steps : {std::span<const Step>(first), std::span<const Step>(second)}) {
        fs::path held = j.home.path() / ("held" + std::to_string(++session));
        auto holder = std::async(std::launch::async, [&] {
            return python(kHoldLock, {j.path.string(), held.string()});
        });
        for (int i = 0; i < 500 && !fs::exists(held); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(fs::exists(held)) << "the helper never took the lock";
        for (const auto& step : steps) {
            AppLogger::shared().error("marker");
            const int triesBefore = FlockCalls::here();
            const int pausesBefore = j.waits.pauses();
            const double start = j.waits.seconds();
            step.run();
            const double waited = j.waits.seconds() - start;
            const int tries = FlockCalls::here() - triesBefore;
            EXPECT_GE(waited, step.minSeconds) << step.name;
            EXPECT_LE(waited, step.maxSeconds) << step.name;
            EXPECT_EQ(tries, j.waits.pauses() - pausesBefore + 1)
                << step.name << ": one try after each pause";
            if (step.lockTries) {
                EXPECT_EQ(tries, *step.lockTries) << step.name;
            }
            EXPECT_EQ(AppLogger::shared().lastError(), step.logged.value_or("marker")) << step.name;
        }
        EXPECT_EQ(holder.get(), "");
    }
    EXPECT_EQ(j.text(), before);
    EXPECT_EQ(j.store.all().size(), 3u); // once released, the waiting line is read; the held one follows
}

TEST(SnapshotStore, OnItsOwnQueueABusyLockIsWaitedOutInOrder) {
    Journal j;
    SteppedWaitClock waits;
    SnapshotStore queued(j.path, j.clock, std::make_shared<SerialQueue>("test.snapshots"), waits);
    // The other process keeps the lock until the store has waited 2 s; before that, every pause finds
    // nothing written.
    auto holder = std::make_unique<JournalLockHolder>(j.path, 60.0);
    if (!holder->held())
        GTEST_SKIP() << "flock (util-linux) is not installed; the second process needs it";
    int pausesWhileHeld = 0;
    std::vector<std::string> writtenWhileHeld;
    waits.onPause([&](WaitClock::Duration at) {
        if (!holder)
            return;
        ++pausesWhileHeld;
        if (auto text = j.text(); !text.empty())
            writtenWhileHeld.push_back(text);
        if (at >= std::chrono::seconds(2))
            holder.reset();
    });
    AppLogger::shared().error("marker");

    const int triesHereBefore = FlockCalls::here();
    std::promise<std::vector<double>> seen;
    queued.async(
        [](SnapshotStore& store) { store.append(reading(Provider::codex, WindowKind::fiveHour, 2, 1)); });
    queued.async(
        [](SnapshotStore& store) { store.append(reading(Provider::codex, WindowKind::fiveHour, 1, 2)); });
    queued.async([&](SnapshotStore& store) { seen.set_value(usedOf(store.all())); });
    EXPECT_EQ(FlockCalls::here(), triesHereBefore) << "handing work over never touches the lock";

    auto result = seen.get_future();
    ASSERT_EQ(result.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_GE(pausesWhileHeld, 3) << "the queue found the lock taken and paused";
    EXPECT_TRUE(writtenWhileHeld.empty()) << "nothing is written while the other process holds the lock";
    EXPECT_GE(waits.seconds(), 2.0) << "the lock was waited out, not given up";
    EXPECT_EQ(result.get(), (std::vector<double>{1, 2})) << "the read behind the appends sees both";
    EXPECT_EQ(usedOf(j.store.all()), (std::vector<double>{1, 2}));
    EXPECT_EQ(AppLogger::shared().lastError(), "marker") << "a wait that ends in time is no failure";
}

TEST(SnapshotStore, ClosingWritesWhatWasQueuedButWaitsOnlySoLong) {
    const std::string busy = "Snapshot lock busy or failed; history preserved. Retry on the next refresh.";
    struct Case {
        const char* what;
        // When the other process lets go, in the store's wait time after closing began; none: not before
        // the end of the test.
        std::optional<double> releasedAfter;
        bool written;
        // How long closing waits, in the store's wait time: until the lock is free, but never more than the
        // 3 s closing wait.
        double minSeconds, maxSeconds;
    } cases[] = {
        {"released soon after", 1.0, true, 1.0, 1.5},
        {"held far longer", std::nullopt, false, 3.0, 3.0},
    };
    for (const auto& c : cases) {
        Journal j;
        SteppedWaitClock waits;
        auto queued = std::make_unique<SnapshotStore>(j.path, j.clock,
                                                      std::make_shared<SerialQueue>("test.snapshots"), waits);
        auto holder = std::make_unique<JournalLockHolder>(j.path, 60.0);
        if (!holder->held())
            GTEST_SKIP() << "flock (util-linux) is not installed; the second process needs it";
        // This thread closes the store; the queue's pauses wait for that, so its wait runs from closing.
        waits.closingOn(std::this_thread::get_id(), true);
        waits.onPause([&](WaitClock::Duration) {
            auto closing = waits.closingAt();
            if (holder && c.releasedAfter && closing && waits.seconds() - *closing >= *c.releasedAfter)
                holder.reset();
        });
        AppLogger::shared().error("marker");
        queued->async(
            [](SnapshotStore& store) { store.append(reading(Provider::codex, WindowKind::fiveHour, 0)); });
        queued.reset();
        ASSERT_TRUE(waits.closingAt()) << c.what;
        const double waited = waits.seconds() - *waits.closingAt();
        EXPECT_GE(waited, c.minSeconds) << c.what;
        EXPECT_LE(waited, c.maxSeconds) << c.what;
        EXPECT_EQ(j.text().empty(), !c.written) << c.what;
        EXPECT_EQ(AppLogger::shared().lastError(), c.written ? "marker" : busy) << c.what;
        if (!c.written) {
            EXPECT_TRUE(holder->holding()) << c.what << ": closing gave up while the lock was still held";
        }
    }
}

TEST(SnapshotStore, UnusableLockFileIsReported) {
    Journal j;
    auto a = reading(Provider::claude, WindowKind::fiveHour, 30, 10);
    j.write(line(a));
    ASSERT_EQ(j.store.all().size(), 1u);
    fs::remove(j.path.string() + ".lock");
    fs::create_symlink(j.home.path() / "elsewhere", j.path.string() + ".lock"); // never followed
    j.store.append(reading(Provider::claude, WindowKind::fiveHour, 0));
    EXPECT_EQ(AppLogger::shared().lastError(), "Snapshot lock unavailable (errno 40); history preserved.");
    EXPECT_EQ(j.text(), line(a));
    EXPECT_EQ(j.store.all().size(), 2u) << "the reading read, and the one held";
    EXPECT_FALSE(fs::exists(j.home.path() / "elsewhere"));
}

TEST(SnapshotStore, MaintenancePrunesByRetentionAndKeepsForeignLines) {
    struct Case {
        int retentionDays;
        std::vector<double> kept;
    };
    // Readings 1 h, 2 days, 29 days, 31 days old; a stored 0 or negative retention means one day.
    const Case cases[] = {{30, {29, 2, 0}}, {1, {0}}, {0, {0}}, {-7, {0}}, {365, {31, 29, 2, 0}}};
    for (const auto& c : cases) {
        Journal j;
        std::string text = line(reading(Provider::claude, WindowKind::sevenDay, 3600, 0)) + "garbage line\n" +
                           line(reading(Provider::claude, WindowKind::sevenDay, 31 * 86400.0, 31)) +
                           "\n  \t\r\n" +
                           line(reading(Provider::claude, WindowKind::sevenDay, 2 * 86400.0, 2)) +
                           line(reading(Provider::claude, WindowKind::sevenDay, 29 * 86400.0, 29)) +
                           "{\"provider\":\"claude\"}\n";
        j.write(text);
        j.store.maintain(c.retentionDays, true);
        EXPECT_EQ(usedOf(j.store.all()), c.kept) << c.retentionDays;
        std::string after = j.text();
        EXPECT_TRUE(after.ends_with("garbage line\n{\"provider\":\"claude\"}\n")) << c.retentionDays << after;
        EXPECT_EQ(after.find("\n\n"), std::string::npos);
        // A fresh reader sees what maintenance left in memory.
        SnapshotStore fresh(j.path, j.clock);
        EXPECT_EQ(fresh.all().copy(), j.store.all().copy());
    }
}

TEST(SnapshotStore, MaintenanceWritesKeptLinesByteForByte) {
    Journal j;
    // Another writer's member order, spacing and an unknown member: kept verbatim, not re-encoded.
    std::string foreign =
        R"({ "sourceConfidence":"high", "extra":{"a":[1,2]}, "id":"6f9619ff-8b86-d011-b42d-00c04fc964ff",)"
        R"( "provider":"claude","timestamp":1772351000.5,"windowKind":"fiveHour","usedPercent":5,)"
        R"("remainingPercent":95,"source":"claude.statusline"}  )";
    auto older = reading(Provider::claude, WindowKind::fiveHour, 5000, 1);
    j.write(foreign + "\n" + line(older));
    j.store.maintain(30, true);
    EXPECT_EQ(j.text(), line(older) + foreign + "\n");
}

TEST(SnapshotStore, MaintenanceRemovesRepeats) {
    struct Entry {
        Provider provider;
        WindowKind window;
        double at; // seconds after the first reading
        double used;
        std::optional<bool> codexFlag = std::nullopt;
        std::optional<bool> fiveHourAbsent = std::nullopt;
    };
    struct Case {
        const char* name;
        std::vector<Entry> entries;
        std::vector<double> keptAt;
    };
    const auto claude = Provider::claude;
    const auto codex = Provider::codex;
    const auto fiveHour = WindowKind::fiveHour;
    const auto sevenDay = WindowKind::sevenDay;
    const Case cases[] = {
        {"same content 120 s apart", {{claude, fiveHour, 0, 40}, {claude, fiveHour, 120, 40}}, {0}},
        {"same content 300 s apart", {{claude, fiveHour, 0, 40}, {claude, fiveHour, 300, 40}}, {0, 300}},
        {"different content", {{claude, fiveHour, 0, 40}, {claude, fiveHour, 60, 41}}, {0, 60}},
        {"repeat measured from the last kept",
         {{claude, fiveHour, 0, 40}, {claude, fiveHour, 200, 40}, {claude, fiveHour, 350, 40}},
         {0, 350}},
        {"weekly reported the five-hour limit absent in between",
         {{claude, fiveHour, 0, 40},
          {claude, sevenDay, 60, 70, std::nullopt, true},
          {claude, fiveHour, 120, 40}},
         {0, 60, 120}},
        {"weekly without the absent flag",
         {{claude, fiveHour, 0, 40}, {claude, sevenDay, 60, 70}, {claude, fiveHour, 120, 40}},
         {0, 60}},
        {"codex flag changed back",
         {{codex, fiveHour, 0, 40, true}, {codex, sevenDay, 10, 50, false}, {codex, fiveHour, 20, 40, true}},
         {0, 10, 20}},
        {"codex flag unchanged", {{codex, fiveHour, 0, 40, true}, {codex, fiveHour, 20, 40, true}}, {0}},
        {"first flagged codex reading always stays",
         {{codex, fiveHour, 0, 40}, {codex, fiveHour, 20, 40, true}},
         {0, 20}},
    };
    for (const auto& c : cases) {
        Journal j;
        std::string text;
        for (const auto& e : c.entries) {
            auto s = reading(e.provider, e.window, 0, e.used);
            s.timestamp = addSeconds(kNow, -3600 + e.at);
            s.accountKey = "acct-1";
            s.codexHasFiveHourLimit = e.codexFlag;
            s.claudeFiveHourLimitAbsent = e.fiveHourAbsent;
            text += line(s);
        }
        j.write(text);
        // Readers holding the list read before go on sharing it when nothing was dropped.
        const SnapshotList held = j.store.all();
        const bool dropped = c.keptAt.size() != c.entries.size();
        EXPECT_EQ(j.store.maintain(30, true), dropped) << c.name;
        EXPECT_EQ(held.sameAs(j.store.all()), !dropped) << c.name;
        std::vector<double> keptAt;
        for (const auto& s : j.store.all())
            keptAt.push_back(secondsBetween(addSeconds(kNow, -3600), s.timestamp));
        EXPECT_EQ(keptAt, c.keptAt) << c.name;

        j.write(text);
        j.store.maintain(30, false);
        EXPECT_EQ(j.store.all().size(), c.entries.size()) << c.name << " without de-duplication";

        // Readings held while the journal takes no writes are thinned alike, and go out as kept.
        Journal refused;
        fs::create_directory(refused.path.string() + ".lock");
        for (const auto& s : j.store.all().copy())
            refused.store.append(s);
        EXPECT_EQ(refused.store.heldCount(), c.keptAt.size()) << c.name << " held";
        fs::remove(refused.path.string() + ".lock");
        refused.store.writeHeld();
        EXPECT_EQ(refused.store.heldCount(), 0u) << c.name;
        std::vector<double> written;
        for (const auto& s : refused.store.all())
            written.push_back(secondsBetween(addSeconds(kNow, -3600), s.timestamp));
        EXPECT_EQ(written, c.keptAt) << c.name << " held, then written";
    }
}

TEST(SnapshotStore, MaintenanceWaitsForABridgeThatTakesTheLock) {
    struct Case {
        std::optional<std::string> script;
        bool runs;
    };
    const Case cases[] = {
        {std::nullopt, true},
        {"# appends under LUMETRA_SNAPSHOT_LOCK_V1\n", true},
        {"# an old bridge that appends without the lock\n", false},
    };
    for (const auto& c : cases) {
        Journal j;
        if (c.script)
            j.home.write(".local/share/Lumetra/lumetra-claude-statusline-bridge.py", *c.script);
        auto old = reading(Provider::claude, WindowKind::fiveHour, 90 * 86400.0);
        j.write(line(old));
        AppLogger::shared().error("marker");
        j.store.maintain(30, true);
        EXPECT_EQ(j.text().empty(), c.runs);
        EXPECT_EQ(
            AppLogger::shared().lastError(),
            c.runs
                ? "marker"
                : "Snapshot maintenance deferred: repair the Claude bridge to enable coordinated retention.");
    }
}

TEST(SnapshotStore, ResetEmptiesTheJournal) {
    Journal j;
    j.store.append(reading(Provider::claude, WindowKind::fiveHour, 10));
    ASSERT_EQ(j.store.all().size(), 1u);
    EXPECT_TRUE(j.store.reset());
    EXPECT_EQ(j.text(), "");
    EXPECT_TRUE(j.store.all().empty());
    j.store.append(reading(Provider::claude, WindowKind::fiveHour, 5));
    EXPECT_EQ(j.store.all().size(), 1u);
}

TEST(SnapshotStore, CreatesTheDataFolderAndAPrivateLockFile) {
    TempHome home;
    SnapshotStore store(home.dataFolder() / "snapshots.ndjson");
    EXPECT_TRUE(fs::is_directory(home.dataFolder() / "logs"));
    EXPECT_TRUE(fs::is_directory(home.dataFolder() / "activity"));
    EXPECT_TRUE(store.all().empty());
    auto lock = Files::stat(home.dataFolder() / "snapshots.ndjson.lock");
    ASSERT_TRUE(lock);
    EXPECT_EQ(lock->mode, 0600u);
}

TEST(SnapshotStore, MaintenanceOfALargeJournalKeepsTimeAndFileOrder) {
    // Large enough to be decoded in several parts at once: the result must not depend on the cuts.
    Journal j;
    std::vector<std::string> lines;
    constexpr int kHalf = 30000;
    for (int i = 0; i < 2 * kHalf; ++i) {
        auto s = reading(Provider::codex, WindowKind::weekly, 0, i % 100);
        s.timestamp = addSeconds(kNow, -86400.0 + i * 2.0);
        s.limitName = "limit " + std::to_string(i); // distinct content: nothing is a repeat
        lines.push_back(line(s));
    }
    std::string file, undecodable, expected;
    // File order: the second half first, each half backwards, with foreign lines scattered in between.
    for (int half : {1, 0})
        for (int i = kHalf - 1; i >= 0; --i) {
            file += lines[half * kHalf + i];
            if (i % 997 == 0) {
                std::string foreign = "foreign " + std::to_string(half) + "-" + std::to_string(i) + "\n";
                file += foreign;
                undecodable += foreign;
            }
        }
    for (const auto& l : lines)
        expected += l;
    ASSERT_GT(file.size(), size_t(12) << 20);
    j.write(file);
    j.store.maintain(30, true);
    EXPECT_TRUE(j.text() == expected + undecodable);
    EXPECT_EQ(j.store.all().size(), lines.size());
}

namespace {

// Distinct readings of one window, a minute apart from `from` seconds before now: none repeats another.
std::vector<UsageSnapshot> minuteReadings(int count, double from) {
    std::vector<UsageSnapshot> made;
    for (int i = 0; i < count; ++i) {
        auto s = reading(Provider::codex, WindowKind::fiveHour, from - 60.0 * i, i % 100);
        s.limitName = "reading " + std::to_string(i);
        made.push_back(s);
    }
    return made;
}

std::vector<std::string> limitNames(const SnapshotList& list) {
    std::vector<std::string> names;
    for (const auto& s : list)
        names.push_back(s.limitName ? std::string(*s.limitName) : std::string());
    return names;
}

std::vector<std::string> limitNames(const std::vector<UsageSnapshot>& readings) {
    return limitNames(SnapshotList(readings));
}

// The readings a journal's text holds, in file order; lines that do not decode are left out.
std::vector<UsageSnapshot> decoded(const std::string& text) {
    return JSONLines::decodeLines<UsageSnapshot>(text, UsageSnapshot::fromJson);
}

std::optional<WriteOutcomes::Failure> failureOf(const fs::path& file) {
    for (const auto& failure : WriteOutcomes::shared().failures())
        if (failure.file == file)
            return failure;
    return std::nullopt;
}

} // namespace

// While the lock file cannot be opened, every reading is held: all() shows it after the journal's, the
// lock file's failure stands with its reason, and the failure is logged once. Once the lock opens again,
// the next try writes them, oldest first, and the list shows each once.
TEST(SnapshotStore, ReadingsTheJournalRefusesAreHeldAndWrittenInOrderOnceItTakesWrites) {
    Journal j;
    WriteOutcomes::shared().clear();
    const fs::path lockFile = j.path.string() + ".lock";
    const auto readings = minuteReadings(6, 600);
    j.store.append(readings[0]);
    ASSERT_EQ(j.store.heldCount(), 0u);
    ASSERT_EQ(j.store.all().size(), 1u);
    EXPECT_FALSE(failureOf(lockFile));

    fs::remove(lockFile);
    fs::create_directory(lockFile); // opens for no write
    for (int i = 1; i < 5; ++i) {
        j.store.append(readings[i]);
        j.clock.advance(Seconds(10));
    }
    EXPECT_EQ(j.store.heldCount(), 4u);
    EXPECT_EQ(j.text(), line(readings[0]));
    const auto shownWhileHeld = j.store.all();
    EXPECT_EQ(limitNames(shownWhileHeld), limitNames(std::vector(readings.begin(), readings.begin() + 5)));
    EXPECT_EQ(j.store.latest(Provider::codex, WindowKind::fiveHour), readings[4]);
    auto failure = failureOf(lockFile);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->error, EISDIR);
    EXPECT_EQ(failure->reason, "could not be written (is a directory)");
    const std::string unavailable = "Snapshot lock unavailable (errno 21); history preserved.";
    EXPECT_EQ(lumetra::testing::logCount(j.home, unavailable), 1) << "the reads failed as well, unlogged";

    // Nothing is written before the lock opens; then the next try writes all, before the new one.
    j.store.writeHeld();
    EXPECT_EQ(j.store.heldCount(), 4u);
    fs::remove(lockFile);
    j.store.append(readings[5]);
    EXPECT_EQ(j.store.heldCount(), 0u);
    EXPECT_FALSE(failureOf(lockFile));
    EXPECT_EQ(limitNames(decoded(j.text())), limitNames(readings));
    EXPECT_EQ(limitNames(j.store.all()), limitNames(readings)) << "each reading shown once";
    EXPECT_EQ(limitNames(shownWhileHeld), limitNames(std::vector(readings.begin(), readings.begin() + 5)))
        << "a list handed out keeps what it showed";
    EXPECT_EQ(lumetra::testing::logCount(j.home, "Ended: " + unavailable), 1);
}

// At most so many readings are held: the oldest go first, told in one line with their count, and the
// rest are written as they were.
TEST(SnapshotStore, HeldReadingsAreBoundedByDroppingTheOldest) {
    Journal j;
    const fs::path lockFile = j.path.string() + ".lock";
    fs::create_directory(lockFile);
    const int extra = 25;
    const auto readings = minuteReadings(int(SnapshotStore::kMostHeld) + extra, 7 * 86400.0);
    for (const auto& s : readings)
        j.store.append(s);
    EXPECT_EQ(j.store.heldCount(), SnapshotStore::kMostHeld);
    const std::vector<UsageSnapshot> kept(readings.begin() + extra, readings.end());
    EXPECT_EQ(limitNames(j.store.all()), limitNames(kept));
    const std::string dropped = "the oldest reading held for it was dropped";
    EXPECT_EQ(lumetra::testing::logCount(j.home, dropped), 1);

    fs::remove(lockFile);
    j.store.writeHeld();
    EXPECT_EQ(limitNames(decoded(j.text())), limitNames(kept));
    EXPECT_EQ(lumetra::testing::logCount(j.home, "Ended: Snapshot journal still takes no writes"), 1);
    EXPECT_NE(AppLogger::shared().lastError(), std::nullopt);
    EXPECT_EQ(lumetra::testing::logCount(j.home, std::to_string(extra) + " times in all"), 1)
        << "the count of readings dropped";
}

// A full disk: each reading that could not be written is held, a line torn by the failed write may stay,
// and once space is back every reading is in the journal, in time order, and shown once.
TEST(SnapshotStore, AFullDiskLosesNoReading) {
    TempHome home;
    FullFileSystem disk(home.path() / "small", 256 * 1024);
    if (!disk.failure().empty())
        GTEST_SKIP() << disk.failure() << ": no full disk to write to";
    WriteOutcomes::shared().clear();
    ManualClock clock(kNow);
    const fs::path journal = home.path() / "small" / "snapshots.ndjson";
    SnapshotStore store(journal, clock);
    const auto readings = minuteReadings(40, 3600);
    store.append(readings[0]);
    ASSERT_TRUE(disk.fill());
    for (int i = 1; i < 30; ++i) {
        store.append(readings[i]);
        clock.advance(Seconds(1));
    }
    EXPECT_GT(store.heldCount(), 0u);
    auto failure = failureOf(journal);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->reason, "could not be written: the disk is full");
    EXPECT_EQ(lumetra::testing::logCount(home, "Snapshot write failed (errno 28); incomplete tail retained."),
              1);
    EXPECT_EQ(limitNames(store.all()), limitNames(std::vector(readings.begin(), readings.begin() + 30)));

    disk.free();
    for (int i = 30; i < 40; ++i)
        store.append(readings[i]);
    EXPECT_EQ(store.heldCount(), 0u);
    EXPECT_FALSE(failureOf(journal));
    EXPECT_EQ(limitNames(decoded(readText(journal))), limitNames(readings));
    EXPECT_EQ(limitNames(store.all()), limitNames(readings));
    EXPECT_EQ(lumetra::testing::logCount(home, "Ended: Snapshot write failed (errno 28)"), 1);
}

// A lock file another user left behind (mode 0600, as a run under sudo leaves it), with the store running
// as an ordinary user: its readings are held and the lock file is named with its reason; once the lock
// file is gone (the folder is the user's), the readings are written.
TEST(SnapshotStore, ALockFileOfAnotherUserHoldsTheReadingsAndIsReported) {
    if (!lumetra::testing::ordinaryUserIsSomeoneElse())
        GTEST_SKIP()
            << "the test runs as an ordinary user and cannot make a file that belongs to someone else";
    TempHome home;
    const fs::path folder = home.path() / "data";
    fs::create_directories(folder);
    const fs::path journal = folder / "snapshots.ndjson";
    const fs::path lockFile = journal.string() + ".lock";
    { std::ofstream(lockFile).put('\n'); }
    fs::permissions(lockFile, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_EQ(lumetra::testing::handToOrdinaryUser(home.path(), lockFile), "");
    const auto readings = minuteReadings(3, 600);
    auto result = lumetra::testing::runAsOrdinaryUser([&]() -> std::string {
        WriteOutcomes::shared().clear();
        ManualClock clock(kNow);
        SnapshotStore store(journal, clock);
        for (const auto& s : readings)
            store.append(s);
        std::string wrong;
        if (store.heldCount() != readings.size())
            wrong += "held " + std::to_string(store.heldCount()) + "; ";
        auto failure = failureOf(lockFile);
        if (!failure || failure->reason != "belongs to another user" || failure->error != EACCES)
            wrong += "lock file not reported as another user's; ";
        if (!readText(journal).empty())
            wrong += "journal written; ";
        fs::remove(lockFile);
        store.writeHeld();
        if (limitNames(decoded(readText(journal))) != limitNames(readings))
            wrong += "journal after: " + readText(journal) + "; ";
        if (failureOf(lockFile))
            wrong += "failure left standing; ";
        return wrong;
    });
    ASSERT_TRUE(result) << "the child could not switch to the ordinary user";
    EXPECT_EQ(*result, "");
}
