#include "core/Forecasting/ClaudeModelContextCache.h"

#include "core/Providers/Claude/ClaudePaths.h"

#include <mutex>

namespace lumetra {

struct ClaudeModelContextCache::State {
    struct Entry {
        Date at;
        std::optional<ClaudeModelContext> value;
    };

    std::filesystem::path home;
    const Clock& clock;
    RunLoop& mainLoop;

    std::mutex lock;
    std::optional<Entry> cache;
    bool refreshPending = false;
    std::shared_ptr<std::function<void()>> onChanged;
};

ClaudeModelContextCache::ClaudeModelContextCache(std::filesystem::path home, const Clock& clock,
                                                 TaskQueue& historyQueue, RunLoop& mainLoop)
    : m_state(std::make_shared<State>(std::move(home), clock, mainLoop)), m_queue(historyQueue) {}

ClaudeModelContextCache::~ClaudeModelContextCache() = default;

void ClaudeModelContextCache::setOnChanged(std::function<void()> callback) {
    std::lock_guard guard(m_state->lock);
    m_state->onChanged = callback ? std::make_shared<std::function<void()>>(std::move(callback)) : nullptr;
}

std::optional<ClaudeModelContext> ClaudeModelContextCache::latest() {
    std::optional<State::Entry> cached;
    bool queue = false;
    {
        std::lock_guard guard(m_state->lock);
        cached = m_state->cache;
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
    std::shared_ptr<std::function<void()>> callback;
    {
        std::lock_guard guard(state->lock);
        std::optional<ClaudeModelContext> old = state->cache ? state->cache->value : std::nullopt;
        bool changed = old != found;
        state->cache = State::Entry{state->clock.now(), std::move(found)};
        state->refreshPending = false;
        if (changed)
            callback = state->onChanged;
    }
    if (!callback)
        return;
    std::weak_ptr<State> weak = state;
    state->mainLoop.post([weak, callback] {
        if (weak.lock())
            (*callback)();
    });
}

} // namespace lumetra
