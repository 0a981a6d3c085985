#pragma once

#include "core/App/AppState.h"
#include "core/Platform/ManualRunLoop.h"
#include "core/Platform/ManualTaskQueue.h"
#include "support/TempHome.h"

#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace lumetra::testing {

// A provider that does nothing on its own: the test calls its update callback and reads its counters.
class FakeProvider final : public UsageProvider {
public:
    explicit FakeProvider(Provider provider) : m_provider(provider) {}

    Provider provider() const override { return m_provider; }
    bool isAvailable() const override { return available; }
    ProviderHealth health() const override { return readHealth ? readHealth() : healthValue; }
    std::optional<std::string> unavailableQuotaReason() const override { return reason; }
    void start(UpdateCallback onUpdate) override {
        ++starts;
        callback = std::move(onUpdate);
    }
    void stop() override { ++stops; }
    void refreshAvailability() override { ++availabilityChecks; }
    void prepareForHistoryReset() override { ++historyResetsPrepared; }
    void refreshAfterHistoryReset() override { ++historyResetsFollowed; }

    bool available = true;
    ProviderHealth healthValue{ProviderHealth::State::connected, "fake", std::nullopt, std::nullopt};
    // Read on each call instead of `healthValue` when set: a health that follows files on disk.
    std::function<ProviderHealth()> readHealth;
    std::optional<std::string> reason;
    int starts = 0;
    int stops = 0;
    int availabilityChecks = 0;
    int historyResetsPrepared = 0;
    int historyResetsFollowed = 0;
    UpdateCallback callback;

private:
    Provider m_provider;
};

// What the state asked of the hooks it does not provide itself, and of its fake readers.
struct SeamLog {
    int refreshes = 0;
    // The signed-in Codex account the fake reset-credit client reports, and the requests made of it;
    // the test answers them.
    std::optional<std::string> codexKey;
    struct ResetCreditFetch {
        std::string key;
        CodexResetCreditsClient::Completion completion;
    };
    std::deque<ResetCreditFetch> resetCreditFetches;
    int resetCreditRequests = 0;
    // What the fake Antigravity command answers, and for each read whether it ran on the utility queue.
    AntigravityUsage antigravityReply = AntigravityUsage::current({});
    std::vector<bool> antigravityReadsOnUtilityQueue;
    std::vector<std::pair<std::string, std::string>> pings; // (path, key)
    int notificationRequests = 0;
    std::vector<Provider> agentsFinished;
    int activityStarts = 0;
    int activityStops = 0;
    std::vector<std::filesystem::path> revealed;
    // How to answer each reveal, as the file manager would.
    std::vector<std::function<void(bool shown)>> revealAnswers;
    std::function<void(Provider)> activityOnDone;
    bool consentNeeded = false;
};

// One application state over a temporary HOME, a virtual-time loop and hand-stepped queues, with fake
// providers unless a test asks for the real ones.
struct AppStateHarness {
    AppStateHarness() = default;
    // The virtual clock starts at `start`, for fixtures dated on a known day.
    explicit AppStateHarness(Date start) : loop(start) {}

    TempHome home;
    ManualRunLoop loop;
    ManualTaskQueue compute;
    ManualTaskQueue utility;
    std::shared_ptr<SeamLog> log = std::make_shared<SeamLog>();
    std::shared_ptr<std::vector<std::shared_ptr<FakeProvider>>> made =
        std::make_shared<std::vector<std::shared_ptr<FakeProvider>>>();
    // Set before a provider is made to shape it.
    std::function<void(FakeProvider&)> shape;
    std::unique_ptr<AppState> state;

    // A scan still running would read the environment while the next test home changes it.
    ~AppStateHarness() {
        if (state)
            state->usageHistory()->refreshSync({});
    }

    // Lets the state go as a test that outlives it needs: its history's scan runs on a thread of its own
    // and posts to the loop when done, so it finishes first rather than after the loop is gone.
    void endState() {
        if (!state)
            return;
        state->usageHistory()->refreshSync({});
        state.reset();
    }

    AppState::Options options(bool startServices = true, std::vector<std::string> arguments = {}) {
        AppState::Options o;
        o.startServices = startServices;
        o.arguments = std::move(arguments);
        o.metricsDefaults = UserDefaults::inMemory();
        o.providerFactory = [made = made, this](Provider provider, SnapshotStore&, RunLoop&) {
            auto fake = std::make_shared<FakeProvider>(provider);
            if (shape)
                shape(*fake);
            made->push_back(fake);
            return fake;
        };
        auto seams = log;
        o.seams.refreshRequested = [seams] { ++seams->refreshes; };
        CodexResetCreditsClient client;
        client.currentKey = [seams] { return seams->codexKey; };
        client.fetch = [seams](std::string key, CodexResetCreditsClient::Completion completion) {
            ++seams->resetCreditRequests;
            seams->resetCreditFetches.push_back({std::move(key), std::move(completion)});
        };
        o.resetCreditsClient = std::move(client);
        o.antigravityReader = [seams, queue = &utility] {
            seams->antigravityReadsOnUtilityQueue.push_back(queue->isCurrent());
            return seams->antigravityReply;
        };
        o.seams.pingOnce = [seams](const std::string& path, const std::string& key) {
            seams->pings.emplace_back(path, key);
        };
        o.seams.requestNotificationAuthorization = [seams] { ++seams->notificationRequests; };
        o.seams.agentFinished = [seams](Provider provider, const AppSettings&) {
            seams->agentsFinished.push_back(provider);
        };
        o.seams.setActivityOnDone = [seams](std::function<void(Provider)> onDone) {
            seams->activityOnDone = std::move(onDone);
        };
        o.seams.activityConsentNeeded = [seams] { return seams->consentNeeded; };
        o.seams.startActivityMonitor = [seams] { ++seams->activityStarts; };
        o.seams.stopActivityMonitor = [seams] { ++seams->activityStops; };
        o.seams.revealFile = [seams](const std::filesystem::path& file, std::function<void(bool)> done) {
            seams->revealed.push_back(file);
            seams->revealAnswers.push_back(std::move(done));
        };
        return o;
    }

    AppState& make(AppState::Options o) {
        state = std::make_unique<AppState>(loop, compute, utility, std::move(o));
        return *state;
    }
    AppState& make(bool startServices = true, std::vector<std::string> arguments = {}) {
        return make(options(startServices, std::move(arguments)));
    }

    // Lets queued work finish: the journal warm-up (which starts the providers), the history scans and
    // everything they post back, including the refreshes repeated because of them.
    void settle() {
        compute.runAll();
        if (state)
            state->usageHistory()->refreshSync({});
        loop.runPending();
        while (compute.pending()) {
            compute.runAll();
            loop.runPending();
        }
    }

    // Settles until no refresh is left in flight: a settled refresh may post the next one.
    void settleIdle() {
        do
            settle();
        while (compute.pending() > 0);
    }
    // Answers the oldest reset-credit request, as the client would from its own thread, and lets the
    // answer reach the state.
    void answerResetCredits(std::optional<CodexResetCredits> result) {
        auto fetch = std::move(log->resetCreditFetches.front());
        log->resetCreditFetches.pop_front();
        fetch.completion(std::move(result));
        loop.runPending();
    }
    // Runs the Antigravity reads queued on the utility queue and delivers their results.
    void finishAntigravityReads() {
        utility.runAll();
        loop.runPending();
    }

    std::shared_ptr<FakeProvider> last(Provider provider) const {
        for (auto it = made->rbegin(); it != made->rend(); ++it)
            if ((*it)->provider() == provider)
                return *it;
        return nullptr;
    }
};

} // namespace lumetra::testing
