/*
 * Keeps the last Claude model context found on disk in a mutex-guarded State, so latest() answers
 * from memory while refresh() rescans the transcripts on the history queue. latest() queues at
 * most one rebuild at a time through refreshPending. refresh() stores the new entry, clears the
 * flag and, if the value changed, posts the observer notification to the main loop. Both queued
 * tasks hold only a weak pointer to the State, so they do nothing once the cache and its State are
 * gone.
 */
#include "core/Forecasting/ClaudeModelContextCache.h"

#include "core/Platform/ClaudePaths.h"

#include <mutex>

namespace lumetra {

struct ClaudeModelContextCache::State {
    struct Entry {
        Date at;
        std::optional<ClaudeModelContext> value;
    };

    State(std::filesystem::path home, const Clock& clock, RunLoop& mainLoop)
        : home(std::move(home)), clock(clock), mainLoop(mainLoop) {}

    std::filesystem::path home;
    const Clock& clock;
    RunLoop& mainLoop;

    std::mutex lock;
    std::optional<Entry> cache;
    bool refreshPending = false;
    // Added to, removed from and told on the main loop only.
    ObserverList<> observers;
};

ClaudeModelContextCache::ClaudeModelContextCache(std::filesystem::path home, const Clock& clock,
                                                 TaskQueue& historyQueue, RunLoop& mainLoop)
    : m_state(std::make_shared<State>(std::move(home), clock, mainLoop)), m_queue(historyQueue) {}

ClaudeModelContextCache::~ClaudeModelContextCache() = default;

ObserverToken ClaudeModelContextCache::addObserver(std::function<void()> observer) {
    return m_state->observers.add(std::move(observer));
}

std::optional<ClaudeModelContext> ClaudeModelContextCache::latest() {
    std::optional<State::Entry> cached;
    bool queue = false;
    {
        std::lock_guard guard(m_state->lock);
        cached = m_state->cache;
        // The pending flag keeps a burst of calls from queuing several rebuilds. A stale entry is
        // still returned meanwhile: an entry 61 s old is answered while its replacement is being
        // built.
        if (!m_state->refreshPending &&
            (!cached || secondsBetween(cached->at, m_state->clock.now()) >= kMaxAgeSeconds)) {
            m_state->refreshPending = true;
            queue = true;
        }
    }
    if (queue) {
        std::weak_ptr<State> weak = m_state;
        m_queue.async([weak] {
            if (auto state = weak.lock())
                refresh(state);
        });
    }
    return cached ? cached->value : std::nullopt;
}

void ClaudeModelContextCache::refresh(const std::shared_ptr<State>& state) {
    auto found = ClaudeModelContext::newest(ClaudePaths::projects(state->home), state->clock.now());
    bool changed = false;
    {
        std::lock_guard guard(state->lock);
        std::optional<ClaudeModelContext> old = state->cache ? state->cache->value : std::nullopt;
        // Compared before the entry is replaced, so a rescan that finds the same context, or finds
        // nothing again, does not wake the observers.
        changed = old != found;
        state->cache = State::Entry{state->clock.now(), std::move(found)};
        state->refreshPending = false;
    }
    if (!changed)
        return;
    // The history that owns the cache may let it go on a worker, so the lifetime is the state's own.
    std::weak_ptr<State> weak = state;
    state->mainLoop.post([weak] {
        if (auto live = weak.lock())
            live->observers.notify();
    });
}

} // namespace lumetra
