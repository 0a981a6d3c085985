// The readings the application state makes for itself: the Codex reset credits and the Antigravity
// quota. Both start on the main thread, read in the background and come back through the main hop.

#include "core/App/AppState.h"

namespace lumetra {

// MARK: - Codex reset credits

std::optional<std::string> AppState::resetCreditsKey() const {
    if (m_settings.demoMode || !m_settings.enabledProviders.count(Provider::codex) || !m_resetCreditsClient ||
        !m_resetCreditsClient->currentKey)
        return std::nullopt;
    return m_resetCreditsClient->currentKey();
}

void AppState::forgetResetCredits(std::optional<std::string> account) {
    m_resetCreditsRead.reset(); // its answer no longer matches and is dropped
    m_resetCreditsAccount = std::move(account);
    m_resetCreditsCheckedAt.reset();
    m_resetCreditsRetryAfter.reset();
    publish(m_liveResetCredits, std::optional<CodexResetCredits>());
}

void AppState::refreshResetCreditsIfStale(Seconds maxAge, Date now) {
    const std::optional<std::string> key = resetCreditsKey();
    if (!key) {
        if (m_resetCreditsAccount)
            forgetResetCredits(std::nullopt);
        return;
    }
    if (key != m_resetCreditsAccount)
        forgetResetCredits(key);
    if (m_resetCreditsRead)
        return;
    // Only an unforced read waits out the back-off after a failure.
    if (maxAge.count() > 0 && m_resetCreditsRetryAfter && now < *m_resetCreditsRetryAfter)
        return;
    if (m_resetCreditsCheckedAt && secondsBetween(*m_resetCreditsCheckedAt, now) < maxAge.count())
        return;
    if (!m_resetCreditsClient->fetch)
        return;

    const std::uint64_t generation = m_nextGeneration++;
    m_resetCreditsRead = generation;
    m_resetCreditsClient->fetch(
        *key, [hop = mainHop(), generation, key = *key](std::optional<CodexResetCredits> result) {
            hop([generation, key, result = std::move(result)](AppState& state) mutable {
                state.resetCreditsRead(generation, key, std::move(result));
            });
        });
}

void AppState::resetCreditsRead(std::uint64_t generation, const std::string& key,
                                std::optional<CodexResetCredits> result) {
    // Forgetting the account cancelled it and has already reset everything.
    if (m_resetCreditsRead != generation)
        return;
    m_resetCreditsRead.reset();
    const Date now = m_loop.now();
    // An answer for an account that is no longer signed in is not this account's.
    auto current = m_resetCreditsClient->currentKey ? m_resetCreditsClient->currentKey() : std::nullopt;
    if (current != key) {
        refreshResetCreditsIfStale(kResetCreditsPopoverMaxAge, now);
        return;
    }
    if (result) {
        m_resetCreditsCheckedAt = now;
        m_resetCreditsRetryAfter.reset();
    } else {
        m_resetCreditsCheckedAt.reset();
        m_resetCreditsRetryAfter = addSeconds(now, kResetCreditsRetryDelay.count());
    }
    // A failed read clears the count: an old one may no longer hold.
    publish(m_liveResetCredits, std::move(result));
}

// MARK: - Antigravity

void AppState::refreshAntigravityUsage(bool force) {
    if (!m_antigravityReader || !m_settings.showAntigravityUsage || m_settings.demoMode || m_antigravityRead)
        return;
    const Date now = m_loop.now();
    if (!force && m_antigravityCheckedAt &&
        secondsBetween(*m_antigravityCheckedAt, now) < kAntigravityThrottle.count())
        return;
    // The throttle counts from the start of a read, whatever its outcome.
    m_antigravityCheckedAt = now;

    const std::uint64_t generation = m_nextGeneration++;
    m_antigravityRead = generation;
    // The command blocks for seconds; the hop drops the value once the state is gone.
    m_utilityQueue.async([reader = m_antigravityReader, hop = mainHop(), generation] {
        hop([generation, usage = reader()](AppState& state) mutable {
            state.antigravityRead(generation, std::move(usage));
        });
    });
}

void AppState::antigravityRead(std::uint64_t generation, AntigravityUsage usage) {
    const bool cancelled = m_antigravityRead != generation;
    m_antigravityRead.reset();
    if (cancelled) {
        // Switched off or into demo mode meanwhile; reads again only if it is back on by now.
        refreshAntigravityUsage(true);
        return;
    }
    std::optional<Date> fetchedAt;
    if (usage.kind() == AntigravityUsage::Kind::current)
        fetchedAt = m_loop.now();
    publish(m_antigravityReading, AntigravityReading{std::move(usage), fetchedAt});
}

} // namespace lumetra
