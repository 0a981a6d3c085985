/*
 * Exercises ActivityMonitor in virtual time. The fixture builds the monitor over a temporary HOME
 * with a manual run loop, task queue, power source and directory watcher, so each test fires
 * folder changes, runs queued scans and moves the clock itself. Tests write JSON state records,
 * per-session files and transcripts with chosen time stamps and modification times. They then
 * check the reported states, active counts, announcements, published changes and poll interval.
 * Table-driven tests stop the monitor, clear folders and reset m_start between cases, so every
 * offset is relative to the case's own start.
 */
#include "core/App/ActivityMonitor.h"
#include "core/Platform/Files.h"
#include "core/Platform/ManualDirectoryWatcher.h"
#include "core/Platform/ManualPowerSource.h"
#include "core/Platform/ManualRunLoop.h"
#include "core/Platform/ManualTaskQueue.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

using namespace lumetra;
using lumetra::testing::TempHome;
namespace fs = std::filesystem;

namespace {

// Builds a state record whose time stamp has three decimals; a short state name plus a Unix time
// fits the 96-byte buffer.
std::string record(const std::string& state, double ts) {
    char text[96];
    std::snprintf(text, sizeof text, R"({"state":"%s","ts":%.3f})", state.c_str(), ts);
    return text;
}

// Splits the moment into whole seconds and leftover nanoseconds, e.g. 1.5e9 ns gives tv_sec 1 and
// tv_nsec 500000000. It sets the access time and the modification time to the same value.
void setModified(const fs::path& path, Date when) {
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = ns / 1'000'000'000;
    times[0].tv_nsec = times[1].tv_nsec = ns % 1'000'000'000;
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// A monitor over a temporary HOME, in virtual time: folder changes are reported by hand, scans run
// when the test says so.
class ActivityMonitorTest : public ::testing::Test {
protected:
    // Every test starts with a fresh monitor, registered callbacks and an empty record of
    // announcements and changes.
    ActivityMonitorTest() { makeMonitor(); }

    void makeMonitor() {
        auto watcher = std::make_unique<ManualDirectoryWatcher>();
        // A raw pointer is kept before ownership moves into the monitor, so tests can still fire
        // changes and query or fail the watch.
        m_watcher = watcher.get();
        m_monitor = std::make_unique<ActivityMonitor>(m_activity, m_home.path(), m_loop, m_queue, m_power,
                                                      std::move(watcher));
        // Collects each announced finish in order, so tests can compare both count and provider.
        m_monitor->onDone = [this](Provider provider) { m_announced.push_back(provider); };
        // Collects every published AgentActivity, letting tests check that one recompute produces
        // one change.
        m_listening = m_monitor->addChangeListener(
            [this](const AgentActivity& activity) { m_changes.push_back(activity); });
    }

    // Virtual seconds since m_start, which tests reset per case.
    double elapsed() const { return secondsBetween(m_start, m_loop.now()); }
    // Seconds since 1970 of a moment given relative to the test's start.
    double at(double offset) const { return toUnixSeconds(m_start) + offset; }

    void writeRecord(const std::string& agent, const std::string& state, double offset) {
        // m_home.write takes paths relative to HOME, hence the conversion from the absolute
        // activity folder.
        m_home.write(fs::relative(m_activity / (agent + ".json"), m_home.path()), record(state, at(offset)));
    }
    // A file below HOME last modified `offset` seconds after the start.
    fs::path touch(const fs::path& relative, double offset, const std::string& content = "") {
        fs::path path = m_home.write(relative, content);
        setModified(path, fromUnixSeconds(at(offset)));
        return path;
    }
    // ts sets the record's time stamp and modified sets the file's modification time, both as
    // offsets from the start, so the two ages can differ.
    fs::path sessionFile(const std::string& name, const std::string& state, double ts, double modified) {
        return touch(fs::relative(m_activity / "claude-sessions" / name, m_home.path()), modified,
                     record(state, at(ts)));
    }
    // The hooks wrote: the watch reports it and the debounced recompute runs.
    void folderChanged() {
        // Firing the watch alone changes nothing; the 0.25 s advance lets the debounced recompute
        // run, matching the delay checked in FolderChangesAreDebouncedAndPublishedOnce.
        m_watcher->fire();
        m_loop.advance(Seconds(0.25));
    }
    // Runs the queued scans and applies their results.
    std::size_t scan() {
        // Background scans run first, then the loop delivers their results; the returned count
        // lets poll tests count how many scans happened.
        std::size_t ran = m_queue.runAll();
        m_loop.runPending();
        return ran;
    }
    // Only moves forward: a step whose offset has already passed leaves the clock alone.
    void advanceTo(double offset) {
        if (offset > elapsed())
            m_loop.advance(Seconds(offset - elapsed()));
    }

    // The declaration order matters because m_activity is initialised from m_home and m_start from
    // m_loop.
    TempHome m_home;
    fs::path m_activity = m_home.dataFolder() / "activity";
    ManualRunLoop m_loop;
    Date m_start = m_loop.now();
    ManualTaskQueue m_queue;
    std::shared_ptr<ManualPowerSource> m_power = std::make_shared<ManualPowerSource>();
    ManualDirectoryWatcher* m_watcher = nullptr;
    std::unique_ptr<ActivityMonitor> m_monitor;
    ObserverToken m_listening;
    std::vector<Provider> m_announced;
    std::vector<AgentActivity> m_changes;
};

// Records already present are read by start() itself, with no scan or folder change needed. A
// "working" record counts only while it is younger than 90 s, so 89 s counts and 90 s does not,
// while future-dated records count. A "done" record sets the state without adding to the active
// count, and malformed time stamps, wrong-case states, non-objects and truncated JSON all read as
// idle.
TEST_F(ActivityMonitorTest, StateRecordsAreReadAtStartAndWorkingOnesExpire) {
    struct Case {
        const char* name;
        std::optional<std::string> content; // none: no file
        ToolActivity state;
        int active;
    };
    double now = at(0);
    auto text = [](const char* format, double value) {
        char buffer[96];
        std::snprintf(buffer, sizeof buffer, format, value);
        return std::string(buffer);
    };
    const Case cases[] = {
        {"no record", std::nullopt, ToolActivity::idle, 0},
        {"working 89 s old", record("working", now - 89), ToolActivity::working, 1},
        {"working 90 s old", record("working", now - 90), ToolActivity::idle, 0},
        {"working dated ahead", record("working", now + 30), ToolActivity::working, 1},
        {"done a day ago", record("done", now - 86400), ToolActivity::done, 0},
        {"whole-number time stamp", text(R"({"state":"working","ts":%.0f,"pid":7})", now - 5),
         ToolActivity::working, 1},
        {"no time stamp", std::string(R"({"state":"working"})"), ToolActivity::idle, 0},
        {"time stamp as text", text(R"({"state":"working","ts":"%.0f"})", now), ToolActivity::idle, 0},
        {"other state", text(R"({"state":"Working","ts":%.0f})", now), ToolActivity::idle, 0},
        {"not an object", std::string("[\"working\"]"), ToolActivity::idle, 0},
        {"garbage", std::string("{\"state\":\"work"), ToolActivity::idle, 0},
    };
    for (const char* agent : {"claude", "codex"}) {
        for (const auto& c : cases) {
            std::error_code ec;
            // The error_code overload keeps a missing file from throwing on the first case.
            fs::remove(m_activity / (std::string(agent) + ".json"), ec);
            if (c.content)
                m_home.write(fs::relative(m_activity / (std::string(agent) + ".json"), m_home.path()),
                             *c.content);
            m_monitor->start();
            bool claude = std::string(agent) == "claude";
            EXPECT_EQ(claude ? m_monitor->claudeState() : m_monitor->codexState(), c.state)
                << agent << ": " << c.name;
            EXPECT_EQ(claude ? m_monitor->claudeActive() : m_monitor->codexActive(), c.active)
                << agent << ": " << c.name;
            // A record for one agent must never colour the other agent's state.
            EXPECT_EQ(claude ? m_monitor->codexState() : m_monitor->claudeState(), ToolActivity::idle);
            m_monitor->stop();
            EXPECT_EQ(m_monitor->activity(), AgentActivity{}) << "stop publishes idle";
        }
        std::error_code ec;
        fs::remove(m_activity / (std::string(agent) + ".json"), ec);
    }
    // States found at start, even "done", are never announced.
    EXPECT_TRUE(m_announced.empty());

    // A "working" record that is not refreshed falls back to idle at the safety recompute.
    writeRecord("claude", "working", -86);
    // The record is 86 s old at start; at 4.9 s it is already 90.9 s old but still working. This
    // shows that expiry is only applied at the 5 s safety recompute, not continuously.
    m_monitor->start();
    EXPECT_EQ(m_monitor->claudeState(), ToolActivity::working);
    m_loop.advance(Seconds(4.9));
    EXPECT_EQ(m_monitor->claudeState(), ToolActivity::working);
    m_loop.advance(Seconds(0.1));
    EXPECT_EQ(m_monitor->claudeState(), ToolActivity::idle);
    EXPECT_EQ(m_monitor->claudeActive(), 0);
}

// A "done" is announced only when it is new to the running monitor and dated after it started. A
// repeated record, a record dated before the start, or a record found at start is not announced.
// The 10 s wait at the end lets any pending recompute finish before counting.
TEST_F(ActivityMonitorTest, EachFinishedTaskIsAnnouncedOnce) {
    struct Step {
        double at;          // seconds after start
        const char* action; // "working" or "done" record written, or "restart"
        double ts = 0;      // the record's time stamp, seconds after start
    };
    struct Case {
        const char* name;
        const char* agent;
        std::optional<double> doneAtStart; // a "done" record already there, its time stamp
        std::vector<Step> steps;
        int announcements;
        ToolActivity finalState;
    };
    // Each step lists its time, action and record time stamp; the expected announcement count is
    // checked after all steps have run.
    const Case cases[] = {
        {"done found at start", "claude", -50, {}, 0, ToolActivity::done},
        {"newer done after start", "claude", -50, {{1, "done", 1}}, 1, ToolActivity::done},
        {"codex done after start", "codex", std::nullopt, {{1, "done", 1}}, 1, ToolActivity::done},
        {"working then done",
         "claude",
         std::nullopt,
         {{1, "working", 1}, {20, "done", 20}},
         1,
         ToolActivity::done},
        {"the same done twice",
         "claude",
         std::nullopt,
         {{1, "done", 1}, {2, "done", 1}},
         1,
         ToolActivity::done},
        {"done dated before the monitor began",
         "claude",
         std::nullopt,
         {{1, "done", -10}},
         0,
         ToolActivity::done},
        {"done dated ahead, then older, then newer",
         "codex",
         -50,
         {{1, "done", 100}, {60, "done", 50}, {120, "done", 99}, {130, "done", 110}},
         1,
         ToolActivity::done},
        {"restart forgets what was seen",
         "claude",
         std::nullopt,
         {{1, "done", 1}, {2, "restart"}, {3, "done", 1}, {4, "working", 4}, {5, "done", 5}},
         2,
         ToolActivity::done},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Stopping first and resetting m_start makes each case's offsets and "before the monitor
        // began" relative to that case.
        m_monitor->stop();
        m_announced.clear();
        std::error_code ec;
        fs::remove_all(m_activity, ec);
        m_start = m_loop.now();
        if (c.doneAtStart)
            writeRecord(c.agent, "done", *c.doneAtStart);
        m_monitor->start();
        for (const auto& step : c.steps) {
            advanceTo(step.at);
            if (std::string(step.action) == "restart") {
                m_monitor->stop();
                m_monitor->start();
                continue;
            }
            writeRecord(c.agent, step.action, step.ts);
            folderChanged();
        }
        m_loop.advance(Seconds(10));
        // fromRaw maps the agent name to its Provider; the expected vector holds that provider
        // once per announcement.
        EXPECT_EQ(m_announced, std::vector<Provider>(c.announcements, *fromRaw<Provider>(c.agent)));
        bool claude = std::string(c.agent) == "claude";
        EXPECT_EQ(claude ? m_monitor->claudeState() : m_monitor->codexState(), c.finalState);
    }
}

// Two hook session files make Claude's active count 2. When one session finishes, the "done" is
// held rather than announced while the other still works.
TEST_F(ActivityMonitorTest, DoneWaitsWhileAnotherClaudeSessionWorks) {
    writeRecord("claude", "working", 0);
    sessionFile("one.json", "working", 0, 0);
    fs::path second = sessionFile("two.json", "working", 0, 0);
    m_monitor->start();
    // Session files are only counted by a scan, so the count reaches 2 only after it.
    scan();
    EXPECT_EQ(m_monitor->claudeState(), ToolActivity::working);
    EXPECT_EQ(m_monitor->claudeActive(), 2);

    // Session one stops; session two keeps going.
    advanceTo(1);
    sessionFile("one.json", "done", 1, 1);
    writeRecord("claude", "done", 1);
    folderChanged();
    // The 4 s poll has run by 4.5 s, counting only session two.
    advanceTo(4.5);
    scan();
    EXPECT_EQ(m_monitor->claudeState(), ToolActivity::working);
    EXPECT_EQ(m_monitor->claudeActive(), 1);
    EXPECT_TRUE(m_announced.empty());

    // Session two's file disappears while it is working: the held announcement is made now.
    fs::remove(second);
    // The next poll, by 8.5 s, finds no working session, so the held "done" becomes the state and
    // is announced.
    advanceTo(8.5);
    scan();
    EXPECT_EQ(m_monitor->claudeState(), ToolActivity::done);
    EXPECT_EQ(m_monitor->claudeActive(), 0);
    EXPECT_EQ(m_announced, std::vector<Provider>{Provider::claude});
    // Further polls must not repeat the held announcement.
    m_loop.advance(Seconds(30));
    scan();
    EXPECT_EQ(m_announced.size(), 1u);
}

// Only the initial scan and the polls see the file age. With polls every 4 s, the poll at 88 s
// still counts the file (88 < 90), and the one at 92 s finds it past 90 s and drops to idle.
TEST_F(ActivityMonitorTest, SessionFilesCountUntilTheyAreNinetySecondsOld) {
    sessionFile("s.json", "working", 0, 0);
    m_monitor->start();
    scan();
    EXPECT_EQ(m_monitor->claudeActive(), 1);
    // Nobody refreshes the file: it stops counting once it is 90 s old.
    int lastScan = 0;
    for (int second = 1; second <= 100; ++second) {
        m_loop.advance(Seconds(1));
        if (scan() > 0)
            lastScan = second;
        if (m_monitor->claudeState() != ToolActivity::working)
            break;
    }
    EXPECT_EQ(m_monitor->claudeState(), ToolActivity::idle);
    EXPECT_EQ(lastScan, 92) << "the 4 s poll after the file turned 90 s old";
}

TEST_F(ActivityMonitorTest, TranscriptsAreWatchedWhereClaudeCodeAndCodexKeepThem) {
    // With these variables set, only the override folders are read, so a busy file there gives the
    // 1 s busy interval on mains. A file in the default folders then counts for nothing and leaves
    // the idle 4 s.
    m_home.setEnv("CLAUDE_CONFIG_DIR", (m_home.path() / "claude-config").string());
    m_home.setEnv("CODEX_HOME", (m_home.path() / "codex-home").string());
    m_power->setOnACPower(true);
    struct Case {
        const char* busyFile;
        double interval;
    };
    const Case cases[] = {
        {"claude-config/projects/p/s.jsonl", 1},
        {"codex-home/sessions/rollout-a.jsonl", 1},
        {".claude/projects/p/s.jsonl", 4},
        {".codex/sessions/rollout-a.jsonl", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.busyFile);
        m_monitor->stop();
        for (const char* folder : {".codex", ".claude", "claude-config", "codex-home"})
            fs::remove_all(m_home.path() / folder);
        m_start = m_loop.now();
        // Dated 16 s ahead so the file stays recent however the clock moves in this case.
        touch(c.busyFile, 16);
        m_monitor->start();
        // start() queues exactly one scan.
        EXPECT_EQ(scan(), 1u);
        EXPECT_EQ(m_monitor->codexPollInterval().count(), c.interval);
    }
}

// On mains a busy transcript gives a 1 s poll and anything else 4 s; on battery each doubles. So
// 16 s of half-second steps sees 16 / interval scans, e.g. 16 / 2 = 8 on battery.
TEST_F(ActivityMonitorTest, PollIntervalFollowsBusyTranscriptsAndPower) {
    struct Case {
        const char* name;
        bool onAC;
        const char* busyFile; // below HOME, modified during the whole run
        double interval;
        std::size_t scansIn16s;
    };
    const Case cases[] = {
        {"codex busy on mains", true, ".codex/sessions/2026/12/16/rollout-a.jsonl", 1, 16},
        {"codex busy on battery", false, ".codex/sessions/2026/12/16/rollout-a.jsonl", 2, 8},
        {"claude transcript busy on mains", true, ".claude/projects/p/s.jsonl", 1, 16},
        {"claude transcript busy on battery", false, ".claude/projects/p/s.jsonl", 2, 8},
        {"only a session file on mains", true, ".local/share/Lumetra/activity/claude-sessions/s.json", 4, 4},
        {"only a session file on battery", false, ".local/share/Lumetra/activity/claude-sessions/s.json", 8,
         2},
        {"nothing busy on mains", true, nullptr, 4, 4},
        {"nothing busy on battery", false, nullptr, 8, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_monitor->stop();
        std::error_code ec;
        // The session-file case writes below .local/share/Lumetra/activity, so that folder is
        // cleared with the transcript folders.
        for (const char* folder : {".codex", ".claude", ".local/share/Lumetra/activity"})
            fs::remove_all(m_home.path() / folder, ec);
        m_start = m_loop.now();
        m_power->setOnACPower(c.onAC);
        if (c.busyFile)
            touch(c.busyFile, 16, record("working", at(16)));
        m_monitor->start();
        // Before the first scan the interval is 4 s, whatever the power source.
        EXPECT_EQ(m_monitor->codexPollInterval().count(), 4);
        EXPECT_EQ(scan(), 1u);
        EXPECT_EQ(m_monitor->codexPollInterval().count(), c.interval);
        std::size_t scans = 0;
        // 32 steps of 0.5 s cover 16 s.
        for (int i = 0; i < 32; ++i) {
            m_loop.advance(Seconds(0.5));
            scans += scan();
        }
        EXPECT_EQ(scans, c.scansIn16s);
        EXPECT_EQ(m_monitor->codexPollInterval().count(), c.interval);
    }
    // Unplugging while busy slows the poll at the next scan.
    m_power->setOnACPower(true);
    m_monitor->stop();
    m_start = m_loop.now();
    touch(".codex/sessions/rollout-b.jsonl", 100);
    m_monitor->start();
    scan();
    EXPECT_EQ(m_monitor->codexPollInterval().count(), 1);
    // The power change is read only when the next scan runs, 1 s later.
    m_power->setOnACPower(false);
    m_loop.advance(Seconds(1));
    scan();
    EXPECT_EQ(m_monitor->codexPollInterval().count(), 2);
}

// Codex transcripts from both roots count once per distinct file name. Only files named
// rollout-*.jsonl count, and only if modified at most 60 s before now, with 60 s inclusive. Files
// below hidden folders are skipped.
TEST_F(ActivityMonitorTest, CodexTranscriptsCountByDistinctName) {
    const fs::path second = ".local/share/skerry/codex-runtime-home/home/sessions";
    struct Case {
        const char* name;
        std::vector<std::pair<fs::path, double>> files; // below HOME, seconds since modification
        int expected;
    };
    const Case cases[] = {
        {"same name under both roots",
         {{".codex/sessions/a/rollout-1.jsonl", 0}, {second / "b/rollout-1.jsonl", 0}},
         1},
        {"different names under both roots",
         {{".codex/sessions/rollout-1.jsonl", 0}, {second / "rollout-2.jsonl", 5}},
         2},
        {"modified exactly 60 s ago", {{".codex/sessions/rollout-1.jsonl", 60}}, 1},
        {"modified 61 s ago", {{".codex/sessions/rollout-1.jsonl", 61}}, 0},
        {"not a rollout", {{".codex/sessions/session-1.jsonl", 0}, {".codex/sessions/rollout-1.json", 0}}, 0},
        {"hidden folder", {{".codex/sessions/.archive/rollout-1.jsonl", 0}}, 0},
        {"no roots at all", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        fs::remove_all(m_home.path() / ".codex", ec);
        fs::remove_all(m_home.path() / ".local/share/skerry", ec);
        for (const auto& [path, age] : c.files)
            touch(path, -age);
        // The static scan and a live monitor must agree on the count, and any count above zero
        // makes Codex working.
        EXPECT_EQ(ActivityMonitor::scanCodexActiveCount(
                      {m_home.path() / ".codex/sessions", m_home.path() / second}, Seconds(60), m_start),
                  c.expected);
        m_monitor->start();
        scan();
        EXPECT_EQ(m_monitor->codexActive(), c.expected);
        EXPECT_EQ(m_monitor->codexState(), c.expected > 0 ? ToolActivity::working : ToolActivity::idle);
        m_monitor->stop();
    }
}

// Claude transcripts count per file, searching subfolders. a.jsonl (age 0) and b.jsonl (exactly 60
// s) count, while c.jsonl at 61 s, the .json file and the hidden .cache folder do not.
TEST_F(ActivityMonitorTest, ClaudeTranscriptsCountEveryRecentFile) {
    fs::path projects = m_home.path() / ".claude/projects";
    touch(".claude/projects/one/a.jsonl", 0);
    touch(".claude/projects/one/sub/b.jsonl", -60);
    touch(".claude/projects/two/c.jsonl", -61);
    touch(".claude/projects/two/c.json", 0);
    touch(".claude/projects/.cache/d.jsonl", 0);
    EXPECT_EQ(ActivityMonitor::scanClaudeActiveCount(projects, Seconds(60), m_start), 2);
    EXPECT_EQ(ActivityMonitor::scanClaudeActiveCount(projects / "missing", Seconds(60), m_start), 0);
}

// Only the fresh and future-dated "working" files count. A "done" record, a 90 s old time stamp,
// and a file modified 2 min ago are skipped, along with non-.json names, hidden files and broken
// JSON. The file untouched for 25 h is deleted, but a directory of the same age is left.
TEST_F(ActivityMonitorTest, SessionFilesAreCountedReadOrDeletedByAge) {
    fs::path dir = m_activity / "claude-sessions";
    sessionFile("fresh.json", "working", 0, 0);
    sessionFile("ahead.json", "working", 600, 0);
    sessionFile("finished.json", "done", 0, 0);
    sessionFile("stale-stamp.json", "working", -90, 0);
    sessionFile("two-minutes.json", "working", 0, -120);
    sessionFile("a-day-and-more.json", "working", -90000, -25 * 3600);
    sessionFile("notes.txt", "working", 0, 0);
    sessionFile(".hidden.json", "working", 0, 0);
    touch(fs::relative(dir / "broken.json", m_home.path()), 0, "{\"state\":");
    fs::create_directories(dir / "old-folder.json");
    setModified(dir / "old-folder.json", fromUnixSeconds(at(-25 * 3600)));

    EXPECT_EQ(ActivityMonitor::scanClaudeHookCount(dir, Seconds(90), m_start), 2);
    EXPECT_FALSE(fs::exists(dir / "a-day-and-more.json"));
    EXPECT_TRUE(fs::exists(dir / "two-minutes.json"));
    EXPECT_TRUE(fs::exists(dir / "old-folder.json")) << "only files are cleaned up";
    EXPECT_EQ(ActivityMonitor::scanClaudeHookCount(dir / "missing", Seconds(90), m_start), 0);
}

TEST_F(ActivityMonitorTest, ScanResultsFromBeforeAStopAreDropped) {
    touch(".codex/sessions/rollout-1.jsonl", 0);
    m_monitor->start();
    m_monitor->stop();
    m_monitor->start();
    // The first start's scan is still queued when the restart queues its own.
    ASSERT_EQ(m_queue.pending(), 2u) << "the restart scans at once, not waiting for the old scan";
    m_queue.runNext();
    m_loop.runPending();
    // The scan queued before the stop completes but is ignored, because it belongs to the earlier
    // start.
    EXPECT_EQ(m_monitor->codexActive(), 0) << "the old scan's result is dropped";
    m_queue.runNext();
    m_loop.runPending();
    EXPECT_EQ(m_monitor->codexActive(), 1);
    EXPECT_EQ(m_monitor->codexState(), ToolActivity::working);

    // A result that arrives after a stop changes nothing, and no timer survives the stop.
    m_loop.advance(Seconds(1));
    // One poll has been queued 1 s after the applied scan.
    ASSERT_EQ(m_queue.pending(), 1u);
    m_monitor->stop();
    scan();
    // The poll runs after the stop, yet activity stays at the idle value that stop published.
    EXPECT_EQ(m_monitor->activity(), AgentActivity{});
    m_loop.advance(Seconds(60));
    EXPECT_EQ(m_queue.pending(), 0u);
    // After a stop no timer queues scans, and the poll interval reads 0.
    EXPECT_EQ(m_monitor->codexPollInterval().count(), 0);
}

// The debounce restarts on each change: with fires at 0 s and 0.2 s, nothing is applied at 0.4 s
// and the recompute runs at 0.45 s. The state change and the count change are published as a
// single change.
TEST_F(ActivityMonitorTest, FolderChangesAreDebouncedAndPublishedOnce) {
    m_monitor->start();
    EXPECT_TRUE(m_watcher->watching());
    EXPECT_EQ(m_watcher->folder(), m_activity);
    writeRecord("codex", "working", 0);
    m_watcher->fire();
    m_loop.advance(Seconds(0.2));
    m_watcher->fire();
    m_loop.advance(Seconds(0.2));
    EXPECT_EQ(m_monitor->codexState(), ToolActivity::idle) << "0.25 s after the last change, not the first";
    m_loop.advance(Seconds(0.05));
    EXPECT_EQ(m_monitor->codexState(), ToolActivity::working);
    EXPECT_EQ(m_monitor->codexActive(), 1);
    ASSERT_EQ(m_changes.size(), 1u) << "state and count change together";
    EXPECT_EQ(m_changes.back(), (AgentActivity{ToolActivity::idle, ToolActivity::working, 0, 1}));

    m_monitor->stop();
    EXPECT_FALSE(m_watcher->watching());
    EXPECT_EQ(m_changes.size(), 2u);
    EXPECT_EQ(m_changes.back(), AgentActivity{});
    // A second stop publishes nothing more.
    m_monitor->stop();
    EXPECT_EQ(m_changes.size(), 2u);
}

// When the watch cannot start, the record is still picked up by the 5 s safety recompute, and a
// restart reads it directly at start.
TEST_F(ActivityMonitorTest, AFolderThatCannotBeWatchedLeavesTheTimersInCharge) {
    m_watcher->setFailing(true);
    m_monitor->start();
    EXPECT_FALSE(m_watcher->watching());
    writeRecord("claude", "working", 0);
    m_loop.advance(Seconds(4.9));
    EXPECT_EQ(m_monitor->claudeState(), ToolActivity::idle);
    m_loop.advance(Seconds(0.1));
    EXPECT_EQ(m_monitor->claudeState(), ToolActivity::working);
    m_monitor->stop();
    m_monitor->start();
    EXPECT_EQ(m_monitor->claudeState(), ToolActivity::working);
}

TEST_F(ActivityMonitorTest, NothingRunsOnceTheMonitorIsGone) {
    touch(".codex/sessions/rollout-1.jsonl", 0);
    m_monitor->start();
    // The monitor is destroyed with its first scan still queued.
    m_monitor.reset();
    // The queued task still runs, but it publishes no change and schedules no further scans.
    EXPECT_EQ(m_queue.runAll(), 1u);
    m_loop.advance(Seconds(60));
    EXPECT_EQ(m_queue.pending(), 0u);
    EXPECT_TRUE(m_changes.empty());
}

} // namespace
