#pragma once

#include "core/Models/ClaudeExtraUsage.h"
#include "core/Platform/Lifeline.h"
#include "core/Platform/RunLoop.h"
#include "core/Providers/Claude/ClaudeBridgeStatus.h"
#include "core/Providers/Claude/ClaudeEstimator.h"
#include "core/Providers/Claude/ClaudeOAuthUsage.h"
#include "core/Providers/CurrentSettingsSource.h"
#include "core/Providers/UsageProvider.h"
#include "core/Storage/SnapshotStore.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace lumetra {

// Claude Code's quota: the account-limits reader every 20th tick of a 15 s timer (60th after HTTP 429),
// and on every tick the status-line bridge's readings, which its script appends to the journal. The
// journal is only ever read and written on the store's queue; the results come back to the run loop.
class ClaudeProvider final : public UsageProvider {
public:
    using Status = ClaudeOAuthUsage::Status;

    struct Sources {
        std::function<void(ClaudeOAuthUsage::Completion)> fetchUsage;
        std::function<std::optional<Status>()> oauthStatus;
        std::function<std::optional<ClaudeExtraUsage>()> readExtraUsage;
        std::function<std::optional<std::string>()> currentAccountKey;
        std::function<bool()> hasCredential;
        std::function<ClaudeBridgeStatus()> bridgeStatus; // default: the installer's current status
    };

    // The reader's own operations for every source but the bridge status.
    static Sources sources(ClaudeOAuthUsage& reader);
    // The settings source the application hands over: "claude-meta.json" merged with the newest
    // transcript context, counted from the verified identity's start.
    static CurrentSettingsSource<ClaudeEstimator::CurrentSettings>
    settingsSource(ClaudeOAuthUsage& reader, std::function<std::optional<ClaudeModelContext>()> latestContext,
                   const Clock& clock);

    ClaudeProvider(SnapshotStore& store, RunLoop& loop, Sources sources,
                   CurrentSettingsSource<ClaudeEstimator::CurrentSettings> currentSettings);
    ~ClaudeProvider() override;

    Provider provider() const override { return Provider::claude; }
    bool isAvailable() const override;
    ProviderHealth health() const override;
    void start(UpdateCallback onUpdate) override;
    void stop() override;
    void refreshAvailability() override;
    void refreshAfterHistoryReset() override;

    std::optional<ClaudeExtraUsage> extraUsage() const;
    // The journal's latest Claude five-hour and seven-day readings, of any account and source, as last
    // read from the journal.
    const std::vector<UsageSnapshot>& currentSnapshots() const { return m_current; }

    static ProviderHealth resolveHealth(const ClaudeBridgeStatus& bridge,
                                        const std::vector<UsageSnapshot>& snapshots,
                                        const std::optional<Status>& oauthStatus, Date now);

    static constexpr double kTickSeconds = 15;
    static constexpr int kReadIntervalTicks = 20;
    static constexpr int kRateLimitedIntervalTicks = 60;

private:
    void tick();
    void fetchOAuthUsage();
    void readFinished(std::uint64_t generation, std::vector<UsageSnapshot> rows);
    void newReadingsFound(std::uint64_t epoch, const std::optional<std::string>& key,
                          std::vector<UsageSnapshot> batch, bool extraChanged);
    void checkForUpdates();
    void journalRead(std::uint64_t epoch, std::vector<UsageSnapshot> current);
    void notify(std::vector<UsageSnapshot> snapshots);

    SnapshotStore& m_store;
    RunLoop& m_loop;
    Sources m_sources;
    CurrentSettingsSource<ClaudeEstimator::CurrentSettings> m_currentSettings;
    Lifeline m_lifeline{m_loop};

    std::optional<RunLoop::TimerId> m_timer;
    UpdateCallback m_onUpdate;
    std::optional<Date> m_lastSeen;
    bool m_active = false;
    std::uint64_t m_generation = 0;
    std::optional<ClaudeExtraUsage> m_reportedExtraUsage;
    std::optional<std::string> m_extraUsageAccountKey;
    bool m_fetching = false;
    bool m_needsPostResetRead = false;
    int m_ticks = 0;
    int m_lastOAuthTick = -1000;
    int m_oauthIntervalTicks = kReadIntervalTicks;

    // Journal work on the store's queue. What comes back from before the latest stop or history reset
    // (an older epoch) no longer holds and is dropped.
    std::uint64_t m_journalEpoch = 0;
    std::vector<UsageSnapshot> m_current;
    bool m_journalReading = false; // one read of the latest readings at a time
    bool m_readAgain = false;      // asked for while one was running
};

} // namespace lumetra
