/*
 * Polls Claude quota on the run loop. A repeating timer calls tick, which asks for account limits
 * every m_oauthIntervalTicks ticks and rereads the journal's latest readings on every tick. A
 * finished read is filtered to the current account and stamped with recent model settings.
 * newReadings then picks, on the store's queue, what to journal; the answer returns through the
 * lifeline, is appended, and is followed by a reread that notifies when the newest timestamp
 * advances. m_generation and m_journalEpoch tag each asynchronous step so that results from before
 * a stop or history reset are dropped. resolveHealth ranks a fresh bridge reading first, then the
 * reader's status, then the bridge state.
 */
#include "core/Providers/Claude/ClaudeProvider.h"

#include "core/Providers/Claude/ClaudeStatusLineBridgeInstaller.h"

#include <algorithm>
#include <utility>

namespace lumetra {

namespace {

using BridgeState = ClaudeBridgeStatus::State;
using HealthState = ProviderHealth::State;

// Newest timestamp among the snapshots that `keep` accepts; none when the list is empty or nothing
// passes.
std::optional<Date> latestOf(const std::vector<UsageSnapshot>& snapshots,
                             const std::function<bool(const UsageSnapshot&)>& keep) {
    std::optional<Date> latest;
    for (const auto& s : snapshots)
        if (keep(s) && (!latest || s.timestamp > *latest))
            latest = s.timestamp;
    return latest;
}

// A reading counts as live when its source is one of ClaudeEstimator::liveSources; resolveHealth
// reports the newest such reading as the last update for every outcome that is not about the
// bridge.
bool isLive(const UsageSnapshot& s) {
    return std::find(ClaudeEstimator::liveSources.begin(), ClaudeEstimator::liveSources.end(), s.source) !=
           ClaudeEstimator::liveSources.end();
}

// The journal's latest five-hour and seven-day readings. On the store's queue.
std::vector<UsageSnapshot> latestReadings(SnapshotStore& store) {
    // At most two rows, five-hour first; a window with no reading is simply absent.
    std::vector<UsageSnapshot> out;
    if (auto five = store.latest(Provider::claude, WindowKind::fiveHour))
        out.push_back(*five);
    if (auto seven = store.latest(Provider::claude, WindowKind::sevenDay))
        out.push_back(*seven);
    return out;
}

// The rows worth journaling: new content, a restored five-hour window, or five minutes since the same
// content was last stored. On the store's queue.
std::vector<UsageSnapshot> newReadings(SnapshotStore& store, const std::vector<UsageSnapshot>& rows,
                                       const std::optional<std::string>& key) {
    // The last seven-day account-reader reading for this same account, in the order the store
    // returns them; restoresClaudeFiveHour uses it to judge a restored five-hour window, and it
    // stays none when the account has no such reading.
    std::optional<UsageSnapshot> weekly;
    for (const auto& s : store.snapshots(Provider::claude, WindowKind::sevenDay))
        if (s.accountKey == key && s.source == "claude.oauth")
            weekly = s;
    std::vector<UsageSnapshot> batch;
    for (const auto& row : rows) {
        // Each row is compared only with the store's latest reading of its own window kind, not
        // with earlier rows of this batch.
        auto latest = store.latest(Provider::claude, row.windowKind);
        // Time rule example: the same content was last stored at 12:00:00; a row stamped 12:04:59
        // is 299 s later and skipped, while one at 12:05:00 reaches 300 s and is journaled.
        if (!latest || !row.sameContent(*latest) || row.restoresClaudeFiveHour(*latest, weekly) ||
            secondsBetween(latest->timestamp, row.timestamp) >= 300)
            batch.push_back(row);
    }
    return batch;
}

} // namespace

// Every lambda holds `reader` by reference, so the reader must outlive the returned Sources and
// any provider built from them; bridgeStatus is left empty for the constructor to fill in.
ClaudeProvider::Sources ClaudeProvider::sources(ClaudeOAuthUsage& reader) {
    Sources s;
    s.fetchUsage = [&reader](ClaudeOAuthUsage::Completion completion) {
        reader.fetch(std::move(completion));
    };
    s.oauthStatus = [&reader] { return reader.lastStatus(); };
    s.readExtraUsage = [&reader] { return reader.lastExtraUsage(); };
    s.currentAccountKey = [&reader] { return reader.accountKey(); };
    // Calls readCredential on each query, which also records the credential's account facts on the
    // reader.
    s.hasCredential = [&reader] { return reader.readCredential().has_value(); };
    return s;
}

CurrentSettingsSource<ClaudeEstimator::CurrentSettings>
ClaudeProvider::settingsSource(ClaudeOAuthUsage& reader,
                               std::function<std::optional<ClaudeModelContext>()> latestContext,
                               const Clock& clock) {
    // `reader` and `clock` are captured by reference and must outlive the source; an empty
    // latestContext means no transcript context is merged.
    return [&reader, latestContext = std::move(latestContext), &clock] {
        auto context = latestContext ? latestContext() : std::nullopt;
        return ClaudeEstimator::mergingCurrentSettings(ClaudeEstimator::readCurrentSettings(), context,
                                                       clock.now(), reader.identityStartedAt());
    };
}

ClaudeProvider::ClaudeProvider(SnapshotStore& store, RunLoop& loop, Sources sources,
                               CurrentSettingsSource<ClaudeEstimator::CurrentSettings> currentSettings)
    : m_store(store), m_loop(loop), m_sources(std::move(sources)),
      m_currentSettings(std::move(currentSettings)) {
    // Only an unset bridge source is replaced, so a source the caller supplied stays in place.
    if (!m_sources.bridgeStatus)
        m_sources.bridgeStatus = [] { return ClaudeStatusLineBridgeInstaller::currentStatus(); };
}

ClaudeProvider::~ClaudeProvider() {
    // Cutting the lifeline first stops queued main-loop callbacks and store replies from reaching
    // this object once it is gone.
    m_lifeline.cut();
    if (m_timer)
        m_loop.cancel(*m_timer);
}

void ClaudeProvider::start(UpdateCallback onUpdate) {
    // The callback is replaced even when the provider is already active; the early return then
    // keeps a second timer from being scheduled.
    m_onUpdate = std::move(onUpdate);
    if (m_active)
        return;
    m_active = true;
    // The timer task checks the lifeline too, so a firing that was already queued does nothing
    // once the provider is destroyed.
    m_timer = m_loop.scheduleRepeating(
        Seconds(kTickSeconds),
        [this, lifeline = m_lifeline.handle()] {
            if (lifeline.alive())
                tick();
        },
        Seconds(3));
    // Reads at once instead of waiting for the timer; fetchOAuthUsage sets m_lastOAuthTick, so the
    // next timer-driven read is a full interval away.
    fetchOAuthUsage();
    checkForUpdates();
}

void ClaudeProvider::stop() {
    // Bumping m_generation and m_journalEpoch makes replies already in flight stale, and their
    // handlers drop them; m_fetching is left alone because the in-flight reply still clears it.
    m_active = false;
    m_reportedExtraUsage.reset();
    m_extraUsageAccountKey.reset();
    m_needsPostResetRead = false;
    ++m_generation;
    ++m_journalEpoch;
    if (m_timer)
        m_loop.cancel(*m_timer);
    m_timer.reset();
    m_onUpdate = nullptr;
}

void ClaudeProvider::tick() {
    if (!m_active)
        return;
    ++m_ticks;
    // m_lastOAuthTick starts at -1000, so the first check is always due. Example: a read at tick
    // 40 with the normal interval of 20 puts the next at tick 60, 20 × 15 s = 300 s later; after a
    // 429 the interval of 60 ticks means 900 s.
    if (m_ticks - m_lastOAuthTick >= m_oauthIntervalTicks) {
        m_lastOAuthTick = m_ticks;
        fetchOAuthUsage();
    }
    checkForUpdates();
}

void ClaudeProvider::fetchOAuthUsage() {
    // At most one read is outstanding; calls made while one runs, or while stopped, are ignored.
    if (!m_active || m_fetching)
        return;
    m_fetching = true;
    // Recording the tick here also covers reads started outside tick, such as from start or after
    // a history reset, so the interval counts from the latest actual read.
    m_lastOAuthTick = m_ticks;
    // The generation travels with the request so readFinished can tell whether a stop or reset
    // came in between.
    std::uint64_t generation = m_generation;
    m_sources.fetchUsage([this, lifeline = m_lifeline.handle(), generation](std::vector<UsageSnapshot> rows) {
        if (lifeline.alive())
            readFinished(generation, std::move(rows));
    });
}

void ClaudeProvider::notify(std::vector<UsageSnapshot> snapshots) {
    if (m_onUpdate)
        m_onUpdate(std::move(snapshots));
}

void ClaudeProvider::readFinished(std::uint64_t generation, std::vector<UsageSnapshot> rows) {
    // Cleared before the active check, so a reply arriving after stop does not block the first
    // read of the next start.
    m_fetching = false;
    if (!m_active)
        return;
    auto status = m_sources.oauthStatus();
    // The spacing of the next read follows the newest status: 60 ticks after HTTP 429, otherwise
    // 20.
    m_oauthIntervalTicks =
        (status && status->isHttpError(429)) ? kRateLimitedIntervalTicks : kReadIntervalTicks;
    // Rows read before a stop and restart, or before a history reset, are discarded;
    // refreshAfterHistoryReset clears state again and starts a fresh read unless the status is a
    // 429.
    if (generation != m_generation || m_needsPostResetRead) {
        m_needsPostResetRead = false;
        refreshAfterHistoryReset();
        return;
    }

    // Extra usage is compared before and after this update, so a change can be announced even when
    // no row gets journaled.
    auto before = extraUsage();
    auto currentKey = m_sources.currentAccountKey();
    // Extra usage is adopted only from a successful read whose first row belongs to the account
    // the reader now reports; in any other case it is cleared, so a figure from a different
    // account is not kept.
    if (status && status->kind == Status::Kind::ok && !rows.empty() && rows.front().accountKey &&
        currentKey && *rows.front().accountKey == *currentKey) {
        m_reportedExtraUsage = m_sources.readExtraUsage();
        m_extraUsageAccountKey = currentKey;
    } else {
        m_reportedExtraUsage.reset();
        m_extraUsageAccountKey.reset();
    }
    const bool extraChanged = extraUsage() != before;

    // An empty list is still delivered to the update callback.
    if (rows.empty())
        return notify({});
    const auto key = currentKey;
    // Rows of any other account are dropped; a row without a key survives only when the current
    // key is also unknown.
    std::erase_if(rows, [&](const UsageSnapshot& row) { return row.accountKey != key; });
    if (rows.empty())
        return notify({});

    const auto settings = m_currentSettings ? m_currentSettings() : std::nullopt;
    const Date now = m_loop.now();
    for (auto& row : rows) {
        // Settings are stamped only when the capture is at most an hour old and not in the future,
        // no older than metadata the row already carries, and no later than the row. Example: now
        // 10:00, captured 9:30, row at 9:59 with metadata from 9:00 gets the 9:30 settings; a
        // capture at 10:01 or at 8:59 does not.
        if (row.provider == Provider::claude && row.accountKey && !row.accountKey->empty() && settings &&
            settings->capturedAt) {
            Date captured = *settings->capturedAt;
            if (captured <= now && secondsBetween(captured, now) <= 3600 &&
                (!row.metadataAt || captured >= *row.metadataAt) && captured <= row.timestamp) {
                row.modelId = settings->modelId;
                row.modelDisplayName = settings->modelDisplayName;
                row.effortLevel = settings->effortLevel;
                row.thinkingEnabled = settings->thinkingEnabled;
                row.speedMode = settings->speedMode;
                row.metadataAt = captured;
                // The source defaults to the status line and gains ".mixed" only when isMixed is
                // explicitly true.
                std::string source = settings->metadataSource.value_or("claude.statusline");
                if (settings->isMixed == true)
                    source += ".mixed";
                row.metadataSource = source;
            }
        }
    }

    // newReadings runs on the store's queue; the raw `self` is touched only inside the task posted
    // through the lifeline, which does not run once the provider is gone, and the epoch captured
    // now lets the batch be dropped after a stop or reset.
    m_store.async([rows = std::move(rows), key, extraChanged, epoch = m_journalEpoch,
                   lifeline = m_lifeline.handle(), self = this](SnapshotStore& store) {
        lifeline.post([self, epoch, key, extraChanged, batch = newReadings(store, rows, key)]() mutable {
            self->newReadingsFound(epoch, key, std::move(batch), extraChanged);
        });
    });
}

void ClaudeProvider::newReadingsFound(std::uint64_t epoch, const std::optional<std::string>& key,
                                      std::vector<UsageSnapshot> batch, bool extraChanged) {
    // Results tagged with an older epoch are dropped.
    if (!m_active || epoch != m_journalEpoch)
        return;
    // Nothing new to journal, so listeners hear only about an extra-usage change.
    if (batch.empty()) {
        if (extraChanged)
            notify({});
        return;
    }
    // The account may have switched while the store worked; in that case the batch is not written
    // and an empty update is sent instead.
    if (m_sources.currentAccountKey() == key) {
        m_store.async([batch = std::move(batch)](SnapshotStore& store) { store.append(batch); });
        // Queued behind the append, so it reads what was just written.
        checkForUpdates();
        if (extraChanged)
            notify({});
    } else {
        notify({});
    }
}

void ClaudeProvider::checkForUpdates() {
    // Only one journal read runs at a time; requests made meanwhile collapse into a single rerun
    // when it finishes.
    if (m_journalReading) {
        m_readAgain = true;
        return;
    }
    m_journalReading = true;
    m_store.async(
        [epoch = m_journalEpoch, lifeline = m_lifeline.handle(), self = this](SnapshotStore& store) {
            lifeline.post([self, epoch, current = latestReadings(store)]() mutable {
                self->journalRead(epoch, std::move(current));
            });
        });
}

void ClaudeProvider::journalRead(std::uint64_t epoch, std::vector<UsageSnapshot> current) {
    // The flag clears even for a stale epoch, so the rerun below can still start.
    m_journalReading = false;
    if (epoch == m_journalEpoch) {
        m_current = std::move(current);
        auto latest = latestOf(m_current, [](const UsageSnapshot&) { return true; });
        // Listeners hear only when the newest timestamp moves forward; rereading the same rows
        // updates m_current silently.
        if (m_active && latest && (!m_lastSeen || *latest > *m_lastSeen)) {
            m_lastSeen = latest;
            notify(m_current);
        }
    }
    if (std::exchange(m_readAgain, false) && m_active)
        checkForUpdates();
}

void ClaudeProvider::refreshAfterHistoryReset() {
    // The journal was emptied: what was read from it before no longer holds.
    ++m_journalEpoch;
    // m_lastSeen is reset too, so the first reading after the reset notifies even if it is older
    // than anything seen before.
    m_current.clear();
    m_lastSeen.reset();
    m_reportedExtraUsage.reset();
    m_extraUsageAccountKey.reset();
    if (m_active)
        checkForUpdates();
    // A read in flight belongs to the old journal; the flag makes readFinished discard it and call
    // this again, and that second call starts the fresh read.
    if (m_fetching) {
        m_needsPostResetRead = true;
        return;
    }
    auto status = m_sources.oauthStatus();
    // After HTTP 429 no extra read is started, and the rate-limited timer spacing decides when the
    // next one happens.
    if (!(status && status->isHttpError(429)))
        fetchOAuthUsage();
}

void ClaudeProvider::refreshAvailability() {
    auto status = m_sources.oauthStatus();
    // Only a missing credential prompts an immediate read; every other status waits for the timer.
    if (status && status->kind == Status::Kind::noCredential)
        fetchOAuthUsage();
}

bool ClaudeProvider::isAvailable() const {
    // hasCredential may be unset. Without a credential, any bridge state other than notInstalled
    // counts as available, foreign and error included.
    if (m_sources.hasCredential && m_sources.hasCredential())
        return true;
    return m_sources.bridgeStatus().state != BridgeState::notInstalled;
}

ProviderHealth ClaudeProvider::health() const {
    // Judged from the journal's latest readings of any account and source, not only this
    // account's.
    return resolveHealth(m_sources.bridgeStatus(), currentSnapshots(), m_sources.oauthStatus(), m_loop.now());
}

std::optional<ClaudeExtraUsage> ClaudeProvider::extraUsage() const {
    if (!m_active || !m_extraUsageAccountKey)
        return std::nullopt;
    auto current = m_sources.currentAccountKey();
    if (!current || *current != *m_extraUsageAccountKey)
        return std::nullopt;
    return m_reportedExtraUsage;
}

ProviderHealth ClaudeProvider::resolveHealth(const ClaudeBridgeStatus& bridge,
                                             const std::vector<UsageSnapshot>& snapshots,
                                             const std::optional<Status>& status, Date now) {
    auto latestLive = latestOf(snapshots, isLive);
    auto latestBridge =
        latestOf(snapshots, [](const UsageSnapshot& s) { return s.source == "claude.statusline"; });
    auto latestAccount =
        latestOf(snapshots, [](const UsageSnapshot& s) { return s.source == "claude.oauth"; });
    const bool bridgeOn = bridge.state == BridgeState::installed || bridge.state == BridgeState::wrapping;
    auto health = [](HealthState state, std::string detail, std::optional<Date> update, bool detailIsError) {
        ProviderHealth h;
        h.state = state;
        h.detail = std::move(detail);
        h.lastUpdate = update;
        if (detailIsError)
            h.lastError = h.detail;
        return h;
    };

    // A bridge reading under 20 minutes old outranks everything else: an age of 1199 s is
    // connected, while 1200 s or a future timestamp (negative age) falls through.
    if (bridgeOn && latestBridge) {
        double age = secondsBetween(*latestBridge, now);
        if (age >= 0 && age < 1200)
            return health(HealthState::connected, "bridge active", latestBridge, false);
    }
    // Next the reader's last status decides; noCredential leaves the choice to the bridge state
    // below.
    if (status) {
        switch (status->kind) {
        case Status::Kind::ok:
            if (!latestAccount)
                return health(HealthState::idle, "waiting for account limits", std::nullopt, false);
            return health(HealthState::connected, "account limits received", latestAccount, false);
        case Status::Kind::httpError:
            // 401 and 403 read as an expired sign-in; every other HTTP code gets the connection
            // message.
            if (status->code == 401 || status->code == 403)
                return health(HealthState::error,
                              "Claude sign-in expired. Open Claude Code and sign in again.", latestLive,
                              true);
            return health(HealthState::error,
                          "Claude limits unavailable. Check your connection and try again.", latestLive,
                          true);
        case Status::Kind::tokenExpired:
            return health(HealthState::error, "Claude sign-in needs renewal. Open Claude Code to refresh it.",
                          latestLive, true);
        case Status::Kind::networkError:
        case Status::Kind::parseError:
            return health(HealthState::error,
                          "Claude limits unavailable. Check your connection and try again.", latestLive,
                          true);
        case Status::Kind::noCredential:
            break;
        }
    }
    switch (bridge.state) {
    case BridgeState::notInstalled:
        return health(HealthState::unavailable, "Open Claude Code and sign in, or connect its status line.",
                      latestLive, false);
    case BridgeState::foreign:
        return health(HealthState::unavailable, "another status line is installed", latestLive, false);
    // This case is reached with a stale bridge reading only when the reader has no status or no
    // credential, and that stale reading still reports as connected.
    case BridgeState::installed:
    case BridgeState::wrapping:
        if (!latestBridge)
            return health(HealthState::idle, "bridge installed, awaiting first response", std::nullopt,
                          false);
        return health(HealthState::connected, "bridge active", latestBridge, false);
    case BridgeState::error:
        return health(HealthState::error, bridge.errorText, latestLive, true);
    }
    // Covers any State value the switch does not list.
    return health(HealthState::unavailable, "Open Claude Code and sign in, or connect its status line.",
                  latestLive, false);
}

} // namespace lumetra
