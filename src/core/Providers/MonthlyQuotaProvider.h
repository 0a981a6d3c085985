#pragma once

#include "core/Platform/Lifeline.h"
#include "core/Platform/RunLoop.h"
#include "core/Platform/WorkerThreads.h"
#include "core/Providers/MonthlyQuotaPollSchedule.h"
#include "core/Providers/UsageProvider.h"
#include "core/Storage/SnapshotStore.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace lumetra {

// The lifecycle the Copilot and Grok providers share: a 60-second check on the main run loop, one
// blocking token read and request at a time on a worker thread, the retry schedule, stale results
// dropped by generation, and the journal's repeat rule, applied on the store's queue. `Result` is what one
// request yields; the subclass turns it (or the absence of a credential) into health, journal and update.
template <typename Result> class MonthlyQuotaProvider : public UsageProvider {
public:
    using ReadToken = std::function<std::optional<std::string>()>;
    // `clock` stamps the readings: the provider's run loop, reached safely from the worker thread.
    using FetchQuota = std::function<Result(const std::string& token, const Clock& clock)>;

    static constexpr Seconds kCheckInterval{60};
    static constexpr Seconds kCheckTolerance{10};
    // A reading equal to the stored latest one is journaled again only after this long.
    static constexpr double kRepeatSeconds = 300;

    // Waits for a request still in flight; its result is dropped.
    ~MonthlyQuotaProvider() override {
        m_lifeline.cut();
        if (m_timer)
            m_loop.cancel(*m_timer);
        m_workers.joinAll();
    }
    MonthlyQuotaProvider(const MonthlyQuotaProvider&) = delete;
    MonthlyQuotaProvider& operator=(const MonthlyQuotaProvider&) = delete;

    Provider provider() const override { return m_provider; }
    bool isAvailable() const override { return m_readToken && m_readToken().has_value(); }
    ProviderHealth health() const override { return m_health; }

    void start(UpdateCallback onUpdate) override {
        m_onUpdate = std::move(onUpdate);
        if (m_active) {
            refreshAvailability();
            return;
        }
        m_active = true;
        fetch(m_loop.now());
        if (m_timer)
            m_loop.cancel(*m_timer);
        m_timer = m_loop.scheduleRepeating(
            kCheckInterval, [this] { poll(m_loop.now()); }, kCheckTolerance);
    }

    void stop() override {
        m_active = false;
        ++m_generation;
        if (m_timer)
            m_loop.cancel(*m_timer);
        m_timer.reset();
        m_fetching = false;
        m_schedule.reset();
        m_onUpdate = nullptr;
    }

    void refreshAvailability() override {
        if (m_health.state == ProviderHealth::State::unavailable ||
            m_health.state == ProviderHealth::State::error)
            fetch(m_loop.now());
    }

    void refreshAfterHistoryReset() override {
        if (!m_active)
            return;
        m_health =
            ProviderHealth{ProviderHealth::State::idle, "Checking current quota", std::nullopt, std::nullopt};
        ++m_generation;
        m_fetching = false;
        fetch(m_loop.now());
    }

    const MonthlyQuotaPollSchedule& schedule() const { return m_schedule; }
    bool isFetching() const { return m_fetching; }

protected:
    MonthlyQuotaProvider(Provider provider, RunLoop& loop, SnapshotStore& store, ReadToken readToken,
                         FetchQuota fetchQuota)
        : m_provider(provider), m_loop(loop), m_store(store), m_readToken(std::move(readToken)),
          m_fetchQuota(std::move(fetchQuota)), m_lifeline(loop) {}

    // The result step after the generation check: `result` is none when no credential was found.
    virtual void handle(std::optional<Result> result, Date now) = 0;

    void setHealth(ProviderHealth health) { m_health = std::move(health); }
    MonthlyQuotaPollSchedule& mutableSchedule() { return m_schedule; }

    // Appends `reading` on the store's queue unless the stored latest reading of its provider and window
    // has the same content and is less than five minutes older. `then` runs on the loop once that is
    // done, so what it reports is in the journal, unless the provider stopped or started another
    // generation meanwhile.
    void journal(const UsageSnapshot& reading, std::function<void()> then) {
        m_store.async([reading, then = std::move(then), generation = m_generation,
                       lifeline = m_lifeline.handle(), self = this](SnapshotStore& store) mutable {
            auto latest = store.latest(reading.provider, reading.windowKind);
            if (!latest || !latest->sameContent(reading) ||
                secondsBetween(latest->timestamp, reading.timestamp) >= kRepeatSeconds)
                store.append(reading);
            lifeline.post([self, generation, then = std::move(then)] {
                if (self->m_active && generation == self->m_generation)
                    then();
            });
        });
    }
    // Runs `work` on the store's queue, in order with the journal work.
    void onStoreQueue(std::function<void()> work) {
        m_store.async([work = std::move(work)](SnapshotStore&) { work(); });
    }

    void report(std::vector<UsageSnapshot> readings) {
        if (m_onUpdate)
            m_onUpdate(std::move(readings));
    }

private:
    void poll(Date now) {
        if (m_schedule.isDue(now, m_health.state))
            fetch(now);
    }

    void fetch(Date now) {
        if (!m_active || m_fetching)
            return;
        m_fetching = true;
        m_schedule.recordAttempt(now);
        std::uint64_t generation = m_generation;
        // Copies, so the worker never touches the provider itself; the lifeline's clock falls back to the
        // system clock once the provider is gone.
        m_workers.start([lifeline = m_lifeline.handle(), readToken = m_readToken, fetchQuota = m_fetchQuota,
                         generation, self = this] {
            std::optional<Result> result;
            if (auto token = readToken ? readToken() : std::nullopt)
                result.emplace(fetchQuota(*token, lifeline));
            lifeline.post([self, generation, result = std::move(result)]() mutable {
                self->deliver(generation, std::move(result));
            });
        });
    }

    void deliver(std::uint64_t generation, std::optional<Result> result) {
        if (!m_active || generation != m_generation)
            return;
        m_fetching = false;
        handle(std::move(result), m_loop.now());
    }

    const Provider m_provider;
    RunLoop& m_loop;
    SnapshotStore& m_store;
    ReadToken m_readToken;
    FetchQuota m_fetchQuota;
    std::optional<RunLoop::TimerId> m_timer;
    UpdateCallback m_onUpdate;
    std::uint64_t m_generation = 0;
    bool m_active = false;
    bool m_fetching = false;
    MonthlyQuotaPollSchedule m_schedule;
    ProviderHealth m_health{ProviderHealth::State::idle, "Not started", std::nullopt, std::nullopt};
    Lifeline m_lifeline;
    WorkerThreads m_workers;
};

} // namespace lumetra
