#pragma once

#include "core/Forecasting/ClaudeModelContext.h"
#include "core/Platform/RunLoop.h"
#include "core/Platform/TaskQueue.h"
#include "core/Utilities/ObserverList.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace lumetra {

// The usage history's cached Claude model context: answers at once and, when the cache is missing or
// 60 s old, rebuilds it on the history queue. A rebuild that changes the value tells the observers on
// the main loop. Work already queued does nothing once the cache is gone.
class ClaudeModelContextCache {
public:
    static constexpr double kMaxAgeSeconds = 60;

    // `home` is the user's home folder; the transcripts are looked up in Claude Code's folder for it. The
    // clock, queue and loop must outlive the cache.
    ClaudeModelContextCache(std::filesystem::path home, const Clock& clock, TaskQueue& historyQueue,
                            RunLoop& mainLoop);
    ~ClaudeModelContextCache();
    ClaudeModelContextCache(const ClaudeModelContextCache&) = delete;
    ClaudeModelContextCache& operator=(const ClaudeModelContextCache&) = delete;

    // Never blocks on file reading; absent until the first rebuild has found something.
    std::optional<ClaudeModelContext> latest();
    // `observer` runs on the main loop after a rebuild changed the value, until the token goes. Main loop
    // only.
    [[nodiscard]] ObserverToken addObserver(std::function<void()> observer);

private:
    struct State;
    static void refresh(const std::shared_ptr<State>& state);

    std::shared_ptr<State> m_state;
    TaskQueue& m_queue;
};

} // namespace lumetra
