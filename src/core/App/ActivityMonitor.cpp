/*
 * Works out each agent's activity from several kinds of evidence and publishes it to listeners. A
 * watch on the activity folder (through a debounce timer) and a five-second safety timer both lead
 * to recompute, which reads the per-provider state records on the run loop's thread. A repeating
 * poll, whose interval follows busyness and power source, sends transcript and session-file scans
 * to the scan queue, and applyScan brings their counts back. recompute combines counts and records
 * into the published values, and transition turns a newly seen "done" record into a single onDone
 * call. stop bumps m_generation so that late scan results are dropped.
 */
#include "core/App/ActivityMonitor.h"

#include "core/Platform/ClaudePaths.h"
#include "core/Platform/CodexPaths.h"
#include "core/Platform/Files.h"
#include "core/Platform/InotifyDirectoryWatcher.h"
#include "core/Platform/LocalFileStore.h"
#include "core/Platform/Paths.h"
#include "core/Platform/SerialQueue.h"
#include "core/Platform/SysfsPowerSource.h"
#include "core/Utilities/AppLogger.h"
#include "core/Utilities/JSONFileText.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>
#include <string>
#include <system_error>

namespace lumetra {

namespace fs = std::filesystem;

namespace {

// State and session records are a few dozen bytes; anything far larger is not one of ours.
constexpr std::uint64_t kRecordSizeLimit = 64 * 1024;
// File events within 0.25 s of each other cause a single recompute.
constexpr Seconds kDebounce{0.25};
// Recomputes every 5 s even when the watch misses events or could not start, with up to 2 s of
// timing tolerance.
constexpr Seconds kSafetyInterval{5};
constexpr Seconds kSafetyTolerance{2};
// One day: Claude session files untouched for this long are deleted by scanClaudeHookCount.
constexpr double kPurgeAfterSeconds = 86400;

// Hidden means the name starts with a dot; an empty file name is not hidden.
bool isHidden(const fs::path& path) {
    auto name = path.filename().native();
    return !name.empty() && name.front() == '.';
}

// Visits every entry below `root` whose name and folders are not hidden. A root that cannot be listed
// visits nothing; folders that cannot be entered are passed over.
template <typename Visit> void walkVisible(const fs::path& root, Visit&& visit) {
    std::error_code ec;
    // Errors are reported through ec instead of thrown; increment(ec) ends the walk at the first
    // error that is not a denied permission.
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
    for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
        if (isHidden(it->path())) {
            // Skips everything inside a hidden folder, not only the folder's own entry.
            it.disable_recursion_pending();
            continue;
        }
        visit(it->path());
    }
}

bool modifiedSince(const fs::path& path, Date cutoff) {
    auto stat = Files::stat(path);
    // A file that cannot be stat'ed counts as not modified.
    return stat && stat->modified >= cutoff;
}

// Where desktop apps keep their data under `home`; one Codex transcript root lives there.
fs::path dataHome(const fs::path& home) {
    // A relative XDG_DATA_HOME is ignored, as the XDG base directory rules require, and
    // ~/.local/share is used instead.
    if (auto xdg = Paths::environment("XDG_DATA_HOME"); xdg && fs::path(*xdg).is_absolute())
        return *xdg;
    return home / ".local/share";
}

} // namespace

ActivityMonitor::ActivityMonitor(fs::path activityDirectory, fs::path homeDirectory, RunLoop& loop,
                                 TaskQueue& scanQueue, std::shared_ptr<const PowerSource> power,
                                 std::unique_ptr<DirectoryWatcher> watcher)
    : m_activityDir(std::move(activityDirectory)), m_homeDirectory(std::move(homeDirectory)), m_loop(loop),
      m_scanQueue(scanQueue), m_power(std::move(power)), m_watcher(std::move(watcher)) {}

// m_ownedQueue is declared before m_scanQueue, so the reference binds to a queue that already
// exists.
ActivityMonitor::ActivityMonitor(fs::path activityDirectory, fs::path homeDirectory, RunLoop& loop)
    : m_activityDir(std::move(activityDirectory)), m_homeDirectory(std::move(homeDirectory)), m_loop(loop),
      m_ownedQueue(std::make_unique<SerialQueue>("app.lumetra.activity-scan")), m_scanQueue(*m_ownedQueue),
      m_power(std::make_shared<SysfsPowerSource>()),
      m_watcher(std::make_unique<InotifyDirectoryWatcher>(loop)) {}

ActivityMonitor::~ActivityMonitor() {
    // The owner is going away too: it hears nothing of the final stop.
    onDone = nullptr;
    m_changeListeners.clear();
    stop();
}

void ActivityMonitor::start() {
    if (m_running)
        return;
    m_running = true;
    // Directories are ensured before the first recompute reads from them and before the watch
    // starts.
    LocalFileStore::ensureDirectories();
    // This first recompute takes any existing done record as old news, because transition treats a
    // first sighting as already known.
    recompute(m_loop.now());
    startActivityWatch();
    // The lifeline guard makes a tick after destruction do nothing; m_running covers a tick that
    // arrives between stop and the cancel.
    m_safetyTimer = m_loop.scheduleRepeating(kSafetyInterval, m_lifeline.handle().guard([this] {
        if (m_running)
            recompute(m_loop.now());
    }),
                                             kSafetyTolerance);
    // Starts at the idle mains interval; the first scan result then picks the interval that fits.
    scheduleCodexPoll(codexPollIdleAC);
    pollCodexAndRecompute();
}

void ActivityMonitor::stop() {
    if (!m_running)
        return;
    m_running = false;
    // The new generation makes applyScan drop any scan still running on the queue.
    ++m_generation;
    // With completions forgotten, the next start treats current done records as old.
    m_completions.clear();
    cancelTimer(m_debounce);
    cancelTimer(m_safetyTimer);
    cancelTimer(m_codexPollTimer);
    // Resetting to zero lets scheduleCodexPoll build a timer on the next start, whatever interval
    // it asks for.
    m_codexPollInterval = Seconds(0);
    if (m_watching)
        m_watcher->stop();
    m_watching = false;
    // Cleared here because the dropped scan will never clear it; otherwise the next start could
    // never poll.
    m_scanInFlight = false;
    m_codexActiveCount = 0;
    m_claudePollCount = 0;
    m_claudeHookCount = 0;
    publish(AgentActivity{});
}

void ActivityMonitor::cancelTimer(std::optional<RunLoop::TimerId>& timer) {
    if (timer)
        m_loop.cancel(*timer);
    timer.reset();
}

void ActivityMonitor::startActivityWatch() {
    // A failed watch is only logged; the safety timer still recomputes every 5 s.
    m_watching = m_watcher->start(m_activityDir, m_lifeline.handle().guard([this] { scheduleRecompute(); }));
    if (!m_watching)
        AppLogger::shared().warn("ActivityMonitor: could not open activity dir");
}

void ActivityMonitor::scheduleRecompute() {
    if (!m_running)
        return;
    // Each event restarts the wait, so a burst ends in one recompute 0.25 s after its last event.
    cancelTimer(m_debounce);
    m_debounce = m_loop.schedule(kDebounce, m_lifeline.handle().guard([this] {
        m_debounce.reset();
        if (m_running)
            recompute(m_loop.now());
    }));
}

void ActivityMonitor::scheduleCodexPoll(Seconds interval) {
    // Rebuilding the timer for the same interval would only shift its phase.
    if (interval == m_codexPollInterval)
        return;
    m_codexPollInterval = interval;
    cancelTimer(m_codexPollTimer);
    // Tolerance is a fifth of the interval, for example 0.8 s for the 4 s idle mains poll.
    m_codexPollTimer = m_loop.scheduleRepeating(
        interval, m_lifeline.handle().guard([this] { pollCodexAndRecompute(); }), interval * 0.2);
}

void ActivityMonitor::pollCodexAndRecompute() {
    // At most one scan is queued at a time; a tick during a scan is skipped, not deferred.
    if (!m_running || m_scanInFlight)
        return;
    m_scanInFlight = true;
    // The task receives paths, time, power source and generation by value; `this` is used only in
    // the call posted back, which the lifeline guards.
    std::vector<fs::path> codexRoots{CodexPaths::home(m_homeDirectory) / "sessions",
                                     dataHome(m_homeDirectory) / "skerry/codex-runtime-home/home/sessions"};
    fs::path claudeProjects = ClaudePaths::projects(m_homeDirectory);
    fs::path sessionFiles = m_activityDir / "claude-sessions";
    Date now = m_loop.now();
    m_scanQueue.async([this, lifeline = m_lifeline.handle(), generation = m_generation, power = m_power,
                       codexRoots = std::move(codexRoots), claudeProjects = std::move(claudeProjects),
                       sessionFiles = std::move(sessionFiles), now] {
        ScanResult result;
        // Claude transcripts use the same 60 s window as Codex transcripts; hook files use the 90
        // s freshness window.
        result.codex = scanCodexActiveCount(codexRoots, codexActiveWindow, now);
        result.claudePoll = scanClaudeActiveCount(claudeProjects, codexActiveWindow, now);
        result.claudeHook = scanClaudeHookCount(sessionFiles, freshnessWindow, now);
        result.onAC = power->isOnACPower();
        // Posted back to the run loop through the lifeline, so a destroyed monitor never receives
        // the result.
        lifeline.post([this, generation, result] { applyScan(generation, result); });
    });
}

void ActivityMonitor::applyScan(std::uint64_t generation, const ScanResult& result) {
    // A result from before a stop, or from an earlier run, is dropped and leaves m_scanInFlight to
    // the current run.
    if (!m_running || generation != m_generation)
        return;
    m_scanInFlight = false;
    m_codexActiveCount = result.codex;
    m_claudePollCount = result.claudePoll;
    m_claudeHookCount = result.claudeHook;
    // Claude's session files alone do not speed the poll up: the hooks announce their own changes.
    bool busy = result.codex > 0 || result.claudePoll > 0;
    // Example: one busy Codex session on battery gives 2 s; nothing busy on mains gives 4 s.
    if (result.onAC)
        scheduleCodexPoll(busy ? codexPollActiveAC : codexPollIdleAC);
    else
        scheduleCodexPoll(busy ? codexPollActiveBattery : codexPollIdleBattery);
    recompute(m_loop.now());
}

std::optional<ActivityMonitor::Record> ActivityMonitor::readRecord(const fs::path& path) {
    auto file = Files::read(path, kRecordSizeLimit);
    if (!file.ok())
        return std::nullopt;
    auto json = JSONFileText::parse(file.data);
    if (json.is_discarded() || !json.is_object())
        return std::nullopt;
    auto state = json.find("state");
    auto ts = json.find("ts");
    if (state == json.end() || ts == json.end() || !state->is_string() || !ts->is_number())
        return std::nullopt;
    // Any other state string, like a non-numeric ts, means the file is not a record.
    if (*state == "working")
        return Record{RecordState::working, ts->get<double>()};
    if (*state == "done")
        return Record{RecordState::done, ts->get<double>()};
    return std::nullopt;
}

std::map<Provider, ActivityMonitor::Record> ActivityMonitor::readRecords() const {
    std::map<Provider, Record> records;
    // Only providers whose facts declare activity hooks have a record file, named by the
    // provider's raw string plus ".json".
    for (Provider provider :
         quotaProvidersWhere([](const ProviderFacts& facts) { return facts.hasActivityHooks; }))
        if (auto record = readRecord(m_activityDir / (rawString(provider) + ".json")))
            records[provider] = *record;
    return records;
}

void ActivityMonitor::recompute(Date now) {
    auto records = readRecords();
    double nowSeconds = toUnixSeconds(now);
    auto recordOf = [&](Provider provider) -> std::optional<Record> {
        auto found = records.find(provider);
        return found == records.end() ? std::nullopt : std::optional<Record>(found->second);
    };
    auto freshWorking = [&](const std::optional<Record>& record) {
        // A working record counts only while now minus ts is under 90 s; a ts in the future also
        // counts, because the difference is negative.
        return record && record->state == RecordState::working &&
               nowSeconds - record->ts < freshnessWindow.count();
    };
    // Busy sessions or a fresh working record take precedence over a done record, and a stale
    // working record falls through to done or idle by its state.
    auto observed = [&](int busy, const std::optional<Record>& record) {
        if (busy > 0 || freshWorking(record))
            return ToolActivity::working;
        if (record && record->state == RecordState::done)
            return ToolActivity::done;
        return ToolActivity::idle;
    };

    AgentActivity before = m_published;
    auto claude = recordOf(Provider::claude);
    // Polling and hooks can see the same sessions, so the larger count is taken rather than the
    // sum.
    int claudeBusy = std::max(m_claudePollCount, m_claudeHookCount);
    ToolActivity claudeState = observed(claudeBusy, claude);
    // Working with no counted session still reports one: poll 0, hook 0 and a working record 30 s
    // old give 1.
    m_published.claudeActive = claudeState == ToolActivity::working ? std::max(claudeBusy, 1) : 0;

    auto codex = recordOf(Provider::codex);
    ToolActivity codexState = observed(m_codexActiveCount, codex);
    // Codex prefers the transcript count; no transcripts and a fresh working record give 1.
    m_published.codexActive = m_codexActiveCount > 0 ? m_codexActiveCount : freshWorking(codex) ? 1 : 0;

    transition(Provider::claude, claudeState, claude, now);
    transition(Provider::codex, codexState, codex, now);
    // Listeners hear at most once per recompute, after both providers' states are set.
    if (m_published != before)
        notifyChange();
}

void ActivityMonitor::transition(Provider provider, ToolActivity state, const std::optional<Record>& record,
                                 Date now) {
    double nowSeconds = toUnixSeconds(now);
    auto existing = m_completions.find(provider);
    bool first = existing == m_completions.end();
    // A first sighting records beganAt, when observation began; done stamps before it are never
    // announced.
    CompletionObservation observation =
        first ? CompletionObservation{nowSeconds, std::nullopt, false} : existing->second;
    if (record && record->state == RecordState::done) {
        double ts = record->ts;
        if (first) {
            // A task that finished before we looked is not news.
            observation.lastDone = ts;
        } else if (!observation.lastDone || ts > *observation.lastDone) {
            // A time stamp from the future is remembered but not announced, so a clock ahead of ours
            // cannot announce the same task again later.
            if (observation.beganAt <= ts && ts <= nowSeconds)
                observation.pendingDone = true;
            observation.lastDone = ts;
        }
    }
    // Held while the agent still shows as working (another session busy), announced once it is done.
    if (state == ToolActivity::done) {
        if (observation.pendingDone && onDone)
            onDone(provider);
        observation.pendingDone = false;
    }
    // Stored even when nothing changed, so the first sighting's beganAt is kept for later calls.
    m_completions[provider] = observation;
    (provider == Provider::claude ? m_published.claudeState : m_published.codexState) = state;
}

void ActivityMonitor::publish(const AgentActivity& next) {
    // Unchanged values notify nobody.
    if (next == m_published)
        return;
    m_published = next;
    notifyChange();
}

ObserverToken ActivityMonitor::addChangeListener(ChangeHandler listener) {
    return m_changeListeners.add(std::move(listener));
}

void ActivityMonitor::notifyChange() const {
    m_changeListeners.notify(m_published);
}

// Example: rollout-a.jsonl under both roots plus rollout-b.jsonl under one root give 2.
int ActivityMonitor::scanCodexActiveCount(const std::vector<fs::path>& roots, Seconds window, Date now) {
    Date cutoff = addSeconds(now, -window.count());
    std::set<fs::path::string_type> names;
    for (const auto& root : roots)
        walkVisible(root, [&](const fs::path& path) {
            auto name = path.filename().native();
            // rfind from position 0 serves as a prefix test.
            if (path.extension() == ".jsonl" && name.rfind("rollout-", 0) == 0 && modifiedSince(path, cutoff))
                names.insert(std::move(name));
        });
    return static_cast<int>(names.size());
}

int ActivityMonitor::scanClaudeActiveCount(const fs::path& dir, Seconds window, Date now) {
    Date cutoff = addSeconds(now, -window.count());
    int count = 0;
    walkVisible(dir, [&](const fs::path& path) {
        if (path.extension() == ".jsonl" && modifiedSince(path, cutoff))
            ++count;
    });
    return count;
}

int ActivityMonitor::scanClaudeHookCount(const fs::path& dir, Seconds freshness, Date now) {
    Date cutoff = addSeconds(now, -freshness.count());
    Date purgeLimit = addSeconds(now, -kPurgeAfterSeconds);
    double nowSeconds = toUnixSeconds(now);
    int count = 0;
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    // Not recursive: only the folder's own entries are session files.
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        const fs::path& path = it->path();
        if (isHidden(path) || path.extension() != ".json")
            continue;
        auto stat = Files::stat(path);
        // Entries that are not regular files, or cannot be stat'ed, are skipped.
        if (!stat || !stat->regular)
            continue;
        if (stat->modified < purgeLimit) {
            // A session that ended without its "done" hook; a failed delete is tried again next scan.
            Files::remove(path);
            continue;
        }
        // Files older than the freshness window are skipped unread: with 90 s, a file written 100
        // s ago counts for nothing but stays until a day has passed.
        if (stat->modified < cutoff)
            continue;
        auto record = readRecord(path);
        // Both the file's modification time and the stored ts must fall within the freshness
        // window.
        if (record && record->state == RecordState::working && nowSeconds - record->ts < freshness.count())
            ++count;
    }
    return count;
}

} // namespace lumetra
