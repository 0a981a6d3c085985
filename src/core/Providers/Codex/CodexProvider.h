#pragma once

#include "core/Models/DroppedReadingWarnings.h"
#include "core/Platform/RunLoop.h"
#include "core/Providers/Codex/CodexAppServerClient.h"
#include "core/Providers/Codex/CodexConfig.h"
#include "core/Providers/Codex/CodexProcessManager.h"
#include "core/Providers/Codex/CodexSessionReader.h"
#include "core/Providers/UsageProvider.h"
#include "core/Storage/SnapshotStore.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace lumetra {

// The live Codex quota source: runs `codex app-server`, stamps each rate-limit report with the signed-in
// account and the current model settings, journals what is new and signals the application state.
// Restarts the child when it exits, reports errors or goes quiet (at most once per 10 minutes), and at
// once when the signed-in account changes.
//
// Every member is called on the run loop's thread. Reports are ingested on the child's reader thread and
// journaled on the store's queue; everything that changes provider state is handed back to the run loop,
// tagged with the generation of the start it belongs to.
class CodexProvider final : public UsageProvider, public std::enable_shared_from_this<CodexProvider> {
public:
    using AccountKeySource = std::function<std::optional<std::string>()>;
    using ConfigSource = std::function<CodexConfig()>;
    using SessionSource = std::function<std::optional<CodexSessionReader::Live>()>;
    using MetadataRefresh = std::function<void()>;

    struct Sources {
        // The signed-in account's key; by default CodexAccount::current(), read afresh.
        AccountKeySource accountKey;
        // By default CodexConfigReader::read(), read afresh.
        ConfigSource readConfig;
        // The cached newest turn context; by default from a CodexSessionCache the provider owns.
        SessionSource cachedSession;
        // Warms the session cache in the background; by default on the provider's own queue.
        MetadataRefresh refreshMetadata;
    };

    static constexpr double kStaleAfterSeconds = 600;
    static constexpr double kRestartCooldownSeconds = 600;
    static constexpr double kRepeatWindowSeconds = 300;
    // At most one stored reading per window in this time, unless the window or the account changes:
    // an app-server that floods updates must not fill the journal. The newest of each minute is kept.
    static constexpr double kThinningSeconds = 60;
    // Reset times this close belong to one window: the app-server works them out from the time left, so
    // the same reset comes a second early or late, and must not pass for a new window each time.
    static constexpr double kSameResetSeconds = 60;

    static std::shared_ptr<CodexProvider> create(SnapshotStore& store, RunLoop& runLoop,
                                                 Sources sources = {});
    ~CodexProvider() override;

    Provider provider() const override { return Provider::codex; }
    bool isAvailable() const override;
    ProviderHealth health() const override { return m_health; }
    void start(UpdateCallback onUpdate) override;
    void stop() override;
    void prepareForHistoryReset() override;
    void refreshAfterHistoryReset() override;

private:
    CodexProvider(SnapshotStore& store, RunLoop& runLoop, Sources sources);
    CodexAppServerClient& client();
    bool startClient();
    void restartIfDue(const std::string& reason);
    bool accountChanged();
    void ingest(const CodexRateLimitsPayload& payload, std::uint64_t generation);
    // What is being journaled: a read's reply, an update the app-server sent unasked, or the held-back
    // newest update of a minute that is over.
    enum class Journaling { read, update, heldBack };
    void journal(SnapshotStore& store, const std::vector<UsageSnapshot>& snapshots,
                 std::optional<bool> fiveHour, const std::optional<std::string>& session,
                 std::uint64_t generation, Date now, Journaling mode);
    void holdBack(const UsageSnapshot& reading, Date latestStoredAt, std::uint64_t generation);
    void scheduleHeldBack(double wait, std::uint64_t generation);
    void storeHeldBack(SnapshotStore& store, std::uint64_t generation, Date firedAt);
    bool canRecordQuota(std::uint64_t generation);
    void onMain(std::uint64_t generation, std::function<void(CodexProvider&)> work);
    void signInCompleted();
    void errorReply(const std::string& message);
    void childExited();
    void tick();
    void setHealth(ProviderHealth::State state, std::string detail,
                   std::optional<Date> lastUpdate = std::nullopt,
                   std::optional<std::string> lastError = std::nullopt);
    void notify(std::vector<UsageSnapshot> snapshots);
    std::optional<std::string> sessionAccountKey() const;

    SnapshotStore& m_store;
    RunLoop& m_runLoop;
    Sources m_sources;
    std::shared_ptr<CodexProcessManager> m_manager = CodexProcessManager::create();
    std::shared_ptr<CodexAppServerClient> m_client;

    // Run-loop thread only.
    bool m_active = false;
    std::optional<RunLoop::TimerId> m_timer;
    UpdateCallback m_onUpdate;
    Date m_lastIngestAt;
    std::optional<Date> m_lastRestartAt; // none: never restarted
    ProviderHealth m_health{ProviderHealth::State::idle, "Not started", std::nullopt, std::nullopt};

    // Read by the reader thread as well.
    std::atomic<std::uint64_t> m_generation{0};
    std::uint64_t m_lastGeneration = 0; // generations handed out, on the run loop only
    mutable std::mutex m_sessionLock;
    std::optional<std::string> m_sessionAccountKey;
    // The app-server may push updates many times a second: its damaged readings are told once a minute.
    DroppedReadingWarnings m_dropWarnings;

    // The store's queue only: the newest reading of each window held back within its minute, whether
    // storing them is scheduled, and whether the log has been told that updates are thinned.
    std::map<WindowKind, UsageSnapshot> m_heldBack;
    bool m_heldBackScheduled = false;
    std::uint64_t m_heldBackGeneration = 0; // the start the held readings belong to
    bool m_toldThinning = false;
};

} // namespace lumetra
