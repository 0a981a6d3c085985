#pragma once

#include "core/Models/AgentActivity.h"
#include "core/Models/Enumerations.h"
#include "core/Platform/DirectoryWatcher.h"
#include "core/Platform/Lifeline.h"
#include "core/Platform/PowerSource.h"
#include "core/Platform/TaskQueue.h"
#include "core/Utilities/ObserverList.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace lumetra {

// Tells whether Claude Code and Codex are working, have finished or are idle, and how many of their
// sessions are busy. Evidence: the records the activity hooks write into the activity folder, Claude's
// per-session hook files, and the modification times of both tools' transcripts.
//
// Everything here runs on the run loop's thread: the folder watch's deliveries, the timers, the
// callbacks. Only the folder scans run on the scan queue; they touch no member and their results are
// dropped when the monitor was stopped (or stopped and started) in the meantime.
class ActivityMonitor final {
public:
    // The published values changed (sent once per recompute or stop, with the new values).
    using ChangeHandler = std::function<void(const AgentActivity&)>;
    using DoneHandler = std::function<void(Provider)>;

    // `activityDirectory` is the "activity" folder of the data folder. Starts nothing.
    ActivityMonitor(std::filesystem::path activityDirectory, std::filesystem::path homeDirectory,
                    RunLoop& loop, TaskQueue& scanQueue, std::shared_ptr<const PowerSource> power,
                    std::unique_ptr<DirectoryWatcher> watcher);
    // The application's monitor: its own scan queue "app.lumetra.activity-scan", an inotify watch and
    // the kernel's power supply class.
    ActivityMonitor(std::filesystem::path activityDirectory, std::filesystem::path homeDirectory,
                    RunLoop& loop);
    ~ActivityMonitor();
    ActivityMonitor(const ActivityMonitor&) = delete;
    ActivityMonitor& operator=(const ActivityMonitor&) = delete;

    // Starts watching and polling; does nothing while running.
    void start();
    // Stops everything and publishes idle; does nothing while stopped.
    void stop();
    bool running() const { return m_running; }

    ToolActivity claudeState() const { return m_published.claudeState; }
    ToolActivity codexState() const { return m_published.codexState; }
    int claudeActive() const { return m_published.claudeActive; }
    int codexActive() const { return m_published.codexActive; }
    const AgentActivity& activity() const { return m_published; }
    // The session poll's current interval; 0 while stopped.
    Seconds codexPollInterval() const { return m_codexPollInterval; }

    // Called once for every task that finishes while the monitor runs.
    DoneHandler onDone;
    // Every change of the published values reaches each listener, in the order they were added, until
    // its token is gone.
    [[nodiscard]] ObserverToken addChangeListener(ChangeHandler listener);

    // A "working" record and a Claude session file count only while younger than this.
    static constexpr Seconds freshnessWindow{90};
    // A transcript modified within this window is a busy session (Codex and Claude alike).
    static constexpr Seconds codexActiveWindow{60};
    static constexpr Seconds codexPollActiveAC{1};
    static constexpr Seconds codexPollActiveBattery{2};
    static constexpr Seconds codexPollIdleAC{4};
    static constexpr Seconds codexPollIdleBattery{8};

    // Distinct "rollout-*.jsonl" file names below any of `roots` modified at or after now - window; the
    // same name under two roots is one session.
    static int scanCodexActiveCount(const std::vector<std::filesystem::path>& roots, Seconds window,
                                    Date now);
    // ".jsonl" files below `dir` modified at or after now - window.
    static int scanClaudeActiveCount(const std::filesystem::path& dir, Seconds window, Date now);
    // Session files in `dir` that say "working" and were written within `freshness`. Files untouched for
    // a day are deleted on the way.
    static int scanClaudeHookCount(const std::filesystem::path& dir, Seconds freshness, Date now);

private:
    enum class RecordState { working, done };
    struct Record {
        RecordState state;
        double ts; // seconds since 1970, as stored
    };
    struct CompletionObservation {
        double beganAt;
        std::optional<double> lastDone;
        bool pendingDone = false;
    };
    struct ScanResult {
        int codex = 0;
        int claudePoll = 0;
        int claudeHook = 0;
        bool onAC = true;
    };

    void recompute(Date now);
    void startActivityWatch();
    void scheduleRecompute();
    void scheduleCodexPoll(Seconds interval);
    void pollCodexAndRecompute();
    void applyScan(std::uint64_t generation, const ScanResult& result);
    // A state or session file: a JSON object with "state" "working" or "done" and a numeric "ts".
    static std::optional<Record> readRecord(const std::filesystem::path& path);
    std::map<Provider, Record> readRecords() const;
    void transition(Provider provider, ToolActivity state, const std::optional<Record>& record, Date now);
    void publish(const AgentActivity& next);
    void notifyChange() const;
    void cancelTimer(std::optional<RunLoop::TimerId>& timer);

    std::filesystem::path m_activityDir;
    std::filesystem::path m_homeDirectory;
    RunLoop& m_loop;
    std::unique_ptr<TaskQueue> m_ownedQueue;
    TaskQueue& m_scanQueue;
    std::shared_ptr<const PowerSource> m_power;
    std::unique_ptr<DirectoryWatcher> m_watcher;

    AgentActivity m_published;
    ObserverList<const AgentActivity&> m_changeListeners;
    bool m_watching = false;
    std::optional<RunLoop::TimerId> m_debounce;
    std::optional<RunLoop::TimerId> m_safetyTimer;
    std::optional<RunLoop::TimerId> m_codexPollTimer;
    Seconds m_codexPollInterval{0};
    bool m_scanInFlight = false;
    int m_codexActiveCount = 0;
    int m_claudePollCount = 0;
    int m_claudeHookCount = 0;
    bool m_running = false;
    std::uint64_t m_generation = 0;
    std::map<Provider, CompletionObservation> m_completions;
    // Timers, deliveries and scan results hold this weakly and do nothing once the monitor is gone.
    Lifeline m_lifeline{m_loop};
};

} // namespace lumetra
