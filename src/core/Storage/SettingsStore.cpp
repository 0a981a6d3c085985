#include "core/Storage/SettingsStore.h"

#include "core/Platform/CallerThreadQueue.h"
#include "core/Platform/Files.h"
#include "core/Platform/LocalFileStore.h"
#include "core/Platform/WriteOutcomes.h"
#include "core/Storage/StoredFile.h"
#include "core/Utilities/AppLogger.h"

#include <algorithm>
#include <cstdint>
#include <mutex>

namespace lumetra {

struct SettingsStore::State {
    State(RunLoop& l, std::filesystem::path u, TaskQueue& q)
        : loop(l), url(std::move(u)), queue(q), file(url, "settings", UINT64_MAX, false) {}
    RunLoop& loop;
    const std::filesystem::path url;
    TaskQueue& queue; // owned by the store or by whoever gave it, either way alive while the store is

    // Held only to read or change the fields below, never across the file write.
    std::mutex mutex;
    std::optional<RunLoop::TimerId> delayedWrite;
    std::optional<AppSettings> pending;
    std::uint64_t pendingVersion = 0; // counts values handed in, so a write clears only what it wrote
    bool lastWriteFailed = false;
    // What the file at start held that could not be used is set aside before the first write.
    StoredFile file;
};

SettingsStore::SettingsStore(RunLoop& loop, std::filesystem::path url, std::shared_ptr<TaskQueue> writeQueue)
    : m_loop(loop), m_url(std::move(url)),
      m_queue(writeQueue ? std::move(writeQueue) : std::make_shared<CallerThreadQueue>()) {
    m_state = std::make_shared<State>(loop, m_url, *m_queue);
    LocalFileStore::ensureDirectories();
}

SettingsStore::~SettingsStore() {
    // A write still waiting finds the state gone and does nothing; cancelling just frees the timer.
    std::lock_guard lock(m_state->mutex);
    if (m_state->delayedWrite)
        m_loop.cancel(*m_state->delayedWrite);
}

std::filesystem::path SettingsStore::defaultURL() {
    return LocalFileStore::baseDirectory() / "settings.json";
}

AppSettings SettingsStore::load() {
    auto file = m_state->file.read();
    if (file.status == StoredFile::Status::unreadable) {
        AppLogger::shared().warn("Settings read failed (" + file.reason + "); using defaults");
        return AppSettings::defaults();
    }
    if (file.status != StoredFile::Status::ok)
        return AppSettings::defaults();
    auto settings = AppSettings::decodeFile(file.data);
    if (!settings) {
        AppLogger::shared().warn("Settings decode failed; using defaults");
        m_state->file.reject(file.data);
        return AppSettings::defaults();
    }
    return *settings;
}

AppSettings SettingsStore::adjustedForLaunch(AppSettings settings, bool onboardingPreview, bool demo) {
    if (onboardingPreview) {
        AppSettings preview;
        preview.demoMode = true;
        return preview;
    }
    if (demo) {
        settings.demoMode = true;
        settings.hasOnboarded = true;
    }
    return settings;
}

void SettingsStore::scheduleSave(const AppSettings& settings) {
    std::lock_guard lock(m_state->mutex);
    if (m_state->delayedWrite)
        m_loop.cancel(*m_state->delayedWrite);
    m_state->delayedWrite.reset();
    m_state->pending = settings;
    ++m_state->pendingVersion;
    scheduleWrite(m_state, Seconds(0.5), true);
}

bool SettingsStore::flushPending() {
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->delayedWrite)
            m_loop.cancel(*m_state->delayedWrite);
        m_state->delayedWrite.reset();
    }
    // Behind any write already queued, so the newest value is the one left on disk.
    return m_queue->sync([state = m_state] { return writePending(*state); });
}

void SettingsStore::retryFailedSave() {
    std::lock_guard lock(m_state->mutex);
    if (!m_state->lastWriteFailed || !m_state->pending || m_state->delayedWrite)
        return;
    scheduleWrite(m_state, Seconds(0), false);
}

// Called on the loop's thread with the state's mutex held.
void SettingsStore::scheduleWrite(const std::shared_ptr<State>& state, Seconds delay, bool retryOnFailure) {
    std::weak_ptr<State> weak = state;
    state->delayedWrite = state->loop.schedule(delay, [weak, retryOnFailure] {
        auto strong = weak.lock();
        if (!strong)
            return;
        {
            std::lock_guard lock(strong->mutex);
            strong->delayedWrite.reset();
        }
        const Date attempted = strong->loop.now();
        strong->queue.async([weak, retryOnFailure, attempted] {
            auto state = weak.lock();
            if (!state || writePending(*state) || !retryOnFailure)
                return;
            state->loop.post([weak, attempted] {
                auto state = weak.lock();
                if (!state)
                    return;
                std::lock_guard lock(state->mutex);
                // A newer change has its own write coming; a flush may have saved it meanwhile.
                if (state->delayedWrite || !state->pending)
                    return;
                // Two seconds after the attempt, however long the queue took to report it.
                const double waited = secondsBetween(attempted, state->loop.now());
                scheduleWrite(state, Seconds(std::max(0.0, 2 - waited)), false);
            });
        });
    });
}

// Called on the store's queue.
bool SettingsStore::writePending(State& state) {
    std::optional<AppSettings> value;
    std::uint64_t version;
    {
        std::lock_guard lock(state.mutex);
        if (!state.pending)
            return true;
        value = state.pending;
        version = state.pendingVersion;
    }
    auto text = value->encodeFile();
    if (text)
        state.file.setAsideBeforeWrite();
    if (!text || !WriteOutcomes::shared().writeAtomic(state.url, *text)) {
        AppLogger::shared().warn("Could not save Lumetra settings. Pending edits were retained.");
        std::lock_guard lock(state.mutex);
        state.lastWriteFailed = true;
        return false;
    }
    std::lock_guard lock(state.mutex);
    state.lastWriteFailed = false;
    if (state.pendingVersion == version)
        state.pending.reset();
    return true;
}

} // namespace lumetra
