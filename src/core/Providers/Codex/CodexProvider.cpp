/*
 * Runs the Codex quota source: `start` launches the app-server through a lazily made client and
 * wires its callbacks, and each rate-limit report arrives on the child's reader thread in
 * `ingest`. `ingest` filters the report for plausibility, stamps it with account and model
 * metadata, and hands it to the store's queue, where `journal` drops repeats, holds back updates
 * that come too fast, and appends the rest. Results, health changes and restarts go back to the
 * run loop through `onMain`, which drops any work whose generation no longer matches. Each `start`
 * and `stop` hands out a new generation, so callbacks, timers and held-back readings of an earlier
 * start change nothing.
 */
#include "core/Providers/Codex/CodexProvider.h"

#include "core/Models/ReadingPlausibility.h"
#include "core/Platform/SerialQueue.h"
#include "core/Providers/Codex/CodexAccount.h"
#include "core/Providers/Codex/CodexConfigReader.h"
#include "core/Providers/Codex/CodexSessionCache.h"
#include "core/Utilities/AppLogger.h"
#include "core/Utilities/Shell.h"

#include <cmath>

namespace lumetra {

namespace {

// Fills in only the sources the caller left empty, so a test can replace any one of them.
CodexProvider::Sources withDefaults(CodexProvider::Sources sources) {
    if (!sources.accountKey)
        sources.accountKey = []() -> std::optional<std::string> {
            auto identity = CodexAccount::current();
            return identity ? std::optional<std::string>(identity->key) : std::nullopt;
        };
    if (!sources.readConfig)
        sources.readConfig = [] { return CodexConfigReader::read(); };
    // When both session sources are missing they capture the same cache, so the refresh warms
    // exactly what `cachedSession` reads; when only one is missing, the default one uses a cache
    // of its own.
    if (!sources.cachedSession || !sources.refreshMetadata) {
        // The provider owns its cache and the queue that warms it: both go when the provider goes.
        auto cache = std::make_shared<CodexSessionCache>();
        if (!sources.cachedSession)
            sources.cachedSession = [cache] { return cache->cachedLatest(); };
        if (!sources.refreshMetadata)
            sources.refreshMetadata = [cache,
                                       queue = std::make_shared<SerialQueue>("lumetra.codex.sessions")] {
                // Off the main thread, so that ingesting a report only ever reads the cache.
                queue->async([cache] { cache->latest(); });
            };
    }
    return sources;
}

// Labels where the model metadata came from. With no live context, config values were used. With a
// live context that names no service tier while a speed was still resolved, the speed came from
// the config, so the result is "codex.turn-context.configured-speed".
std::string metadataSource(const std::optional<CodexSessionReader::Live>& live,
                           const std::optional<std::string>& speedMode) {
    if (!live)
        return "codex.config";
    if (live->isMixed)
        return "codex.turn-context.mixed";
    if (!live->serviceTier && speedMode)
        return "codex.turn-context.configured-speed";
    return "codex.turn-context";
}

// Two missing resets match, and one missing against one present does not. Otherwise resets 59 s
// apart count as one window, and resets 61 s apart do not.
bool sameReset(const std::optional<Date>& a, const std::optional<Date>& b) {
    if (!a || !b)
        return !a && !b;
    return std::fabs(secondsBetween(*a, *b)) <= CodexProvider::kSameResetSeconds;
}

} // namespace

// Built only through a shared_ptr, because `weak_from_this` is used by every callback and posted
// task.
std::shared_ptr<CodexProvider> CodexProvider::create(SnapshotStore& store, RunLoop& runLoop,
                                                     Sources sources) {
    return std::shared_ptr<CodexProvider>(
        new CodexProvider(store, runLoop, withDefaults(std::move(sources))));
}

CodexProvider::CodexProvider(SnapshotStore& store, RunLoop& runLoop, Sources sources)
    : m_store(store), m_runLoop(runLoop), m_sources(std::move(sources)), m_lastIngestAt(runLoop.now()) {}

// Cancels the timer and stops the child without bumping the generation. Tasks already posted still
// lock a weak pointer and find nothing.
CodexProvider::~CodexProvider() {
    if (m_timer)
        m_runLoop.cancel(*m_timer);
    if (m_client)
        m_client->stop();
}

bool CodexProvider::isAvailable() const {
    return Shell::which("codex").has_value();
}

// Made on first use over the one process manager, so every restart reuses the same manager.
CodexAppServerClient& CodexProvider::client() {
    if (!m_client)
        m_client = CodexAppServerClient::create(m_manager);
    return *m_client;
}

std::optional<std::string> CodexProvider::sessionAccountKey() const {
    std::lock_guard lock(m_sessionLock);
    return m_sessionAccountKey;
}

void CodexProvider::setHealth(ProviderHealth::State state, std::string detail, std::optional<Date> lastUpdate,
                              std::optional<std::string> lastError) {
    m_health = ProviderHealth{state, std::move(detail), lastUpdate, std::move(lastError)};
}

void CodexProvider::notify(std::vector<UsageSnapshot> snapshots) {
    if (m_onUpdate)
        m_onUpdate(std::move(snapshots));
}

// Posted work runs only if the provider still exists, is active, and is still in the start that
// posted it.
void CodexProvider::onMain(std::uint64_t generation, std::function<void(CodexProvider&)> work) {
    std::weak_ptr<CodexProvider> weakSelf = weak_from_this();
    m_runLoop.post([weakSelf, generation, work = std::move(work)] {
        auto self = weakSelf.lock();
        if (!self || !self->m_active || self->m_generation != generation)
            return;
        work(*self);
    });
}

// A second `start` while active only replaces the callback.
void CodexProvider::start(UpdateCallback onUpdate) {
    m_onUpdate = std::move(onUpdate);
    if (m_active)
        return;
    m_active = true;
    std::uint64_t generation = ++m_lastGeneration;
    m_generation = generation;
    m_sources.refreshMetadata();

    // Without the executable no handlers are installed and the provider stays inactive.
    if (!Shell::which("codex")) {
        m_active = false;
        setHealth(ProviderHealth::State::unavailable, "codex not found in PATH");
        return;
    }

    std::weak_ptr<CodexProvider> weakSelf = weak_from_this();
    auto& protocol = client();
    // Runs on the reader thread directly, not through `onMain`; `ingest` checks the generation
    // itself.
    protocol.setOnRateLimits([weakSelf, generation](const CodexRateLimitsPayload& payload) {
        if (auto self = weakSelf.lock())
            self->ingest(payload, generation);
    });
    protocol.setOnLoginCompleted([weakSelf, generation] {
        if (auto self = weakSelf.lock())
            self->onMain(generation, [](CodexProvider& provider) { provider.signInCompleted(); });
    });
    protocol.setOnRateLimitsError([weakSelf, generation](const std::string& message) {
        // The app-server's text carries what the host answered: kept to one line of the log.
        AppLogger::shared().warn("codex rate-limits error: " + AppLogger::oneLine(message));
        if (auto self = weakSelf.lock())
            self->onMain(generation, [message](CodexProvider& provider) { provider.errorReply(message); });
    });
    m_manager->setOnTerminate([weakSelf, generation] {
        AppLogger::shared().warn("codex app-server exited");
        if (auto self = weakSelf.lock())
            self->onMain(generation, [](CodexProvider& provider) { provider.childExited(); });
    });

    // The timer callback checks the generation itself because it does not pass through `onMain`.
    if (startClient()) {
        setHealth(ProviderHealth::State::connected, "app-server running");
        m_lastIngestAt = m_runLoop.now();
        protocol.requestAccount();
        protocol.requestRateLimits();
        m_timer = m_runLoop.scheduleRepeating(
            Seconds(60),
            [weakSelf, generation] {
                auto self = weakSelf.lock();
                if (self && self->m_active && self->m_generation == generation)
                    self->tick();
            },
            Seconds(10));
    } else {
        m_active = false;
        setHealth(ProviderHealth::State::error, "failed to start app-server", std::nullopt,
                  AppLogger::shared().lastError());
    }
}

// The new generation voids everything still queued from the start that is ending, and clearing
// `m_onUpdate` makes `notify` a no-op.
void CodexProvider::stop() {
    m_active = false;
    m_generation = ++m_lastGeneration;
    m_onUpdate = nullptr;
    if (m_timer) {
        m_runLoop.cancel(*m_timer);
        m_timer.reset();
    }
    if (m_client)
        m_client->stop();
}

void CodexProvider::prepareForHistoryReset() {
    client().pauseQuota();
}

void CodexProvider::refreshAfterHistoryReset() {
    client().resumeQuota();
}

// Refuses while inactive and stops any running child first. The account key is recorded under the
// lock before launch, so reports from the new child are checked against the account it started
// with; the reader thread reads that key too.
bool CodexProvider::startClient() {
    if (!m_active)
        return false;
    auto& protocol = client();
    protocol.stop();
    {
        std::lock_guard lock(m_sessionLock);
        m_sessionAccountKey = m_sources.accountKey();
    }
    return protocol.start();
}

// Two missing keys count as unchanged.
bool CodexProvider::accountChanged() {
    return m_sources.accountKey() != sessionAccountKey();
}

// `m_lastRestartAt` is set before the attempt, so a failed restart also waits out the cooldown.
// After a restart at 0 s, an exit at 300 s is ignored and one at 600 s restarts, because 600 is
// not less than 600.
void CodexProvider::restartIfDue(const std::string& reason) {
    Date now = m_runLoop.now();
    if (!m_active || (m_lastRestartAt && secondsBetween(*m_lastRestartAt, now) < kRestartCooldownSeconds))
        return;
    m_lastRestartAt = now;
    AppLogger::shared().info("restarting codex app-server (" + reason + ")");
    if (startClient()) {
        setHealth(ProviderHealth::State::connected, "app-server restarted");
        m_lastIngestAt = now;
    } else {
        setHealth(ProviderHealth::State::error, "failed to restart app-server", std::nullopt,
                  AppLogger::shared().lastError());
    }
}

// A new account needs a new child; the same account only needs a fresh read.
void CodexProvider::signInCompleted() {
    m_sources.refreshMetadata();
    if (accountChanged())
        startClient();
    else
        client().requestRateLimits();
}

// An empty `notify` tells listeners that the state changed without new readings.
void CodexProvider::errorReply(const std::string& message) {
    setHealth(ProviderHealth::State::error, "app-server error", std::nullopt, message);
    restartIfDue("rate-limits error");
    notify({});
}

void CodexProvider::childExited() {
    setHealth(ProviderHealth::State::error, "app-server exited");
    restartIfDue("process exit");
}

// A restart needs more than 600 s without an ingest and is further limited by the cooldown. Rate
// limits are requested on every tick, including just after a restart.
void CodexProvider::tick() {
    m_sources.refreshMetadata();
    if (accountChanged())
        startClient();
    if (secondsBetween(m_lastIngestAt, m_runLoop.now()) > kStaleAfterSeconds)
        restartIfDue("no data for " + std::to_string(static_cast<int>(kStaleAfterSeconds / 60)) + " min");
    client().requestRateLimits();
}

// True only when both keys exist and match. Otherwise the reading is dropped, and the run loop
// re-checks later: no account marks the provider unavailable, and a different account restarts the
// child. If the keys match again by then, nothing happens.
bool CodexProvider::canRecordQuota(std::uint64_t generation) {
    auto key = m_sources.accountKey();
    auto session = sessionAccountKey();
    if (key && session && *key == *session)
        return true;
    onMain(generation, [](CodexProvider& provider) {
        auto current = provider.m_sources.accountKey();
        if (!current) {
            provider.setHealth(ProviderHealth::State::unavailable, "Codex account unavailable");
            provider.notify({});
        } else if (current != provider.sessionAccountKey()) {
            provider.startClient();
        }
    });
    return false;
}

// Runs on the reader thread. A report from an earlier start or for another account is dropped here
// before any work.
void CodexProvider::ingest(const CodexRateLimitsPayload& payload, std::uint64_t generation) {
    if (m_generation != generation || !canRecordQuota(generation))
        return;
    Date now = m_runLoop.now();
    std::vector<UsageSnapshot> snapshots;
    for (const auto& bucket : payload.allBuckets())
        for (auto& snapshot : CodexParsing::snapshots(bucket, now))
            snapshots.push_back(std::move(snapshot));
    // Taken before filtering, to tell a report with no windows apart from one whose windows were
    // all rejected.
    const bool reported = !snapshots.empty();
    snapshots = ReadingPlausibility::admitted(std::move(snapshots), now, m_dropWarnings);
    // Every window of the report was implausible (and logged): nothing is stored, nothing changes.
    if (reported && snapshots.empty())
        return;

    // A report with no windows at all is shown as an error, unlike one whose windows were all
    // rejected.
    if (snapshots.empty()) {
        onMain(generation, [](CodexProvider& provider) {
            provider.setHealth(ProviderHealth::State::error, "Account quota unavailable", std::nullopt,
                               "No account quota in this reading.");
            provider.notify({});
        });
        return;
    }

    std::optional<bool> fiveHour = payload.hasFiveHourLimit();
    std::optional<std::string> session = sessionAccountKey();
    CodexConfig config = m_sources.readConfig();
    std::optional<CodexSessionReader::Live> live = m_sources.cachedSession();
    // The model comes from the live context when it names one, else from the config. Effort
    // follows the live context whenever one exists.
    std::optional<std::string> model = live && live->model ? live->model : config.model;
    std::optional<std::string> effort = live ? live->effort : config.modelReasoningEffort;
    std::optional<std::string> speed =
        config.resolvedSpeedMode(model, live ? live->serviceTier : std::optional<std::string>());
    for (auto& s : snapshots) {
        s.accountKey = session;
        s.codexHasFiveHourLimit = fiveHour;
        s.modelId = model;
        s.modelDisplayName = model;
        s.effortLevel = effort;
        s.speedMode = speed;
        s.metadataSource = metadataSource(live, speed);
        s.metadataAt = live ? live->capturedAt : std::nullopt;
    }

    // The repeat checks and the appends run on the store's queue, in order with everything else that
    // reads or writes the journal.
    // Only unasked updates are thinned: a read is asked for at most once a minute or after a sign-in.
    const Journaling mode = payload.isFullAccountRead ? Journaling::read : Journaling::update;
    m_store.async([weakSelf = weak_from_this(), generation, now, fiveHour, session, mode,
                   snapshots = std::move(snapshots)](SnapshotStore& store) {
        if (auto self = weakSelf.lock())
            self->journal(store, snapshots, fiveHour, session, generation, now, mode);
    });
}

// Runs on the store's queue. `fiveHour` and `session` are both missing for held-back readings, so
// those never count as a change of the five-hour flag.
void CodexProvider::journal(SnapshotStore& store, const std::vector<UsageSnapshot>& snapshots,
                            std::optional<bool> fiveHour, const std::optional<std::string>& session,
                            std::uint64_t generation, Date now, Journaling mode) {
    const bool heldBack = mode == Journaling::heldBack;
    bool flagChange = false;
    // With no earlier evidence for this account, any known flag counts as a change.
    if (fiveHour && session) {
        auto evidence = UsageSnapshot::latestCodexFiveHourEvidence(store.all().view(), *session);
        flagChange = !evidence || evidence->codexHasFiveHourLimit != fiveHour;
    }

    std::vector<UsageSnapshot> recorded;
    for (const auto& s : snapshots) {
        auto latest = store.latest(Provider::codex, s.windowKind);
        // A stored reading at least 300 s old is re-recorded even if unchanged. The same reading
        // 200 s later is skipped; 300 s later it is stored.
        bool old = !latest || secondsBetween(latest->timestamp, s.timestamp) >= kRepeatWindowSeconds;
        bool same = false;
        if (latest) {
            UsageSnapshot copy = s;
            // A report that cannot tell the five-hour question never counts as a change of it.
            if (!fiveHour)
                copy.codexHasFiveHourLimit = latest->codexHasFiveHourLimit;
            same = copy.sameContent(*latest);
        }
        if (latest && same && !old && !flagChange) {
            // The newest word is what the journal already says: nothing held back is newer.
            if (!heldBack)
                m_heldBack.erase(s.windowKind);
            continue;
        }
        // Only unasked updates are thinned, and only while the reset, account and flag stay the
        // same. With the newest reading stored at 0 s, an update at 20 s is held back and
        // scheduled 40 s later.
        if (mode == Journaling::update && latest && !flagChange && sameReset(latest->resetAt, s.resetAt) &&
            latest->accountKey == s.accountKey &&
            secondsBetween(latest->timestamp, s.timestamp) < kThinningSeconds) {
            holdBack(s, latest->timestamp, generation);
            continue;
        }
        // Checked before each append; on a mismatch the rest of the batch is dropped.
        if (!canRecordQuota(generation))
            return;
        // Only a reading of the current start may release a held one, and it goes first so the
        // journal stays in time order.
        if (!heldBack && m_heldBackGeneration == generation) {
            // The last word of the minute before goes first; this reading follows unless it repeats it.
            if (auto held = m_heldBack.find(s.windowKind); held != m_heldBack.end()) {
                UsageSnapshot last = std::move(held->second);
                m_heldBack.erase(held);
                store.append(last);
                recorded.push_back(last);
                if (s.sameContent(last))
                    continue;
            }
        }
        store.append(s);
        recorded.push_back(s);
    }

    // A held-back reading stored at the end of its minute says nothing new to the health detail.
    if (heldBack && recorded.empty())
        return;
    std::size_t made = snapshots.size();
    // `m_lastIngestAt` moves even when nothing was recorded, so repeated readings still keep
    // `tick` from calling the child stale.
    onMain(generation, [now, made, recorded = std::move(recorded)](CodexProvider& provider) mutable {
        provider.m_lastIngestAt = now;
        // Nothing new and the reading already told: no signal. A report whose windows repeat what the
        // journal holds (the same limits read again after a restart) still tells that limits were read.
        const ProviderHealth& health = provider.m_health;
        if (recorded.empty() && health.state == ProviderHealth::State::connected && health.lastUpdate)
            return;
        provider.setHealth(ProviderHealth::State::connected, std::to_string(made) + " windows", now);
        provider.notify(std::move(recorded));
    });
}

// Only the newest reading per window is kept. Only one timer is pending at a time, aimed at the
// end of the first held window's minute.
void CodexProvider::holdBack(const UsageSnapshot& reading, Date latestStoredAt, std::uint64_t generation) {
    if (!m_toldThinning) {
        m_toldThinning = true;
        AppLogger::shared().info(
            "codex rate-limit updates arrive more than once a minute; keeping the newest "
            "of each minute per window");
    }
    // Held readings from an earlier start are cleared.
    if (m_heldBackGeneration != generation) {
        // Held by an earlier start: its timer will find nothing of its own.
        m_heldBack.clear();
        m_heldBackScheduled = false;
        m_heldBackGeneration = generation;
    }
    m_heldBack[reading.windowKind] = reading;
    if (!m_heldBackScheduled)
        scheduleHeldBack(kThinningSeconds - secondsBetween(latestStoredAt, reading.timestamp), generation);
}

// The timer is set on the run loop through `onMain`, so it is dropped if the generation changed.
// When it fires, it moves to the store's queue with the fire time, because `m_heldBack` is kept
// only on that queue.
void CodexProvider::scheduleHeldBack(double wait, std::uint64_t generation) {
    m_heldBackScheduled = true;
    onMain(generation, [wait = std::max(0.0, wait), generation](CodexProvider& provider) {
        std::weak_ptr<CodexProvider> weakSelf = provider.weak_from_this();
        provider.m_runLoop.schedule(Seconds(wait), [weakSelf, generation] {
            auto self = weakSelf.lock();
            if (!self)
                return;
            self->m_store.async(
                [weakSelf, generation, firedAt = self->m_runLoop.now()](SnapshotStore& store) {
                    if (auto owner = weakSelf.lock())
                        owner->storeHeldBack(store, generation, firedAt);
                });
        });
    });
}

// A timer of an earlier start does nothing. If the provider restarted or stopped since, the held
// readings are discarded.
void CodexProvider::storeHeldBack(SnapshotStore& store, std::uint64_t generation, Date firedAt) {
    if (generation != m_heldBackGeneration)
        return;
    m_heldBackScheduled = false;
    if (m_generation != generation) {
        m_heldBack.clear();
        return;
    }
    // Only windows whose minute is over; a window stored since then waits for the end of its own.
    std::vector<UsageSnapshot> due;
    double wait = kThinningSeconds;
    // A window is due once its newest stored reading is 60 s old at fire time. One stored 45 s
    // before gives a wait of 15 s, and the shortest such wait is rescheduled.
    for (auto it = m_heldBack.begin(); it != m_heldBack.end();) {
        auto latest = store.latest(Provider::codex, it->first);
        double since = latest ? secondsBetween(latest->timestamp, firedAt) : kThinningSeconds;
        if (since >= kThinningSeconds) {
            due.push_back(std::move(it->second));
            it = m_heldBack.erase(it);
        } else {
            wait = std::min(wait, kThinningSeconds - since);
            ++it;
        }
    }
    if (!m_heldBack.empty())
        scheduleHeldBack(wait, generation);
    if (due.empty())
        return;
    // The newest held timestamp becomes the ingest time that `journal` reports to the run loop.
    Date newest = due.front().timestamp;
    for (const auto& reading : due)
        newest = std::max(newest, reading.timestamp);
    journal(store, due, std::nullopt, std::nullopt, generation, newest, Journaling::heldBack);
}

} // namespace lumetra
