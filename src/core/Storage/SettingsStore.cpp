#include "Storage/SettingsStore.h"

#include "Platform/Files.h"
#include "Storage/LocalFileStore.h"
#include "Utilities/AppLogger.h"

#include <cstdio>
#include <fcntl.h>
#include <mutex>

namespace lumetra {

struct SettingsStore::State {
    State(RunLoop& l, std::filesystem::path u) : loop(l), url(std::move(u)) {}
    RunLoop& loop;
    std::filesystem::path url;
    std::mutex mutex;
    std::optional<RunLoop::TimerId> delayedWrite;
    std::optional<AppSettings> pending;
    // Set when the file at start did not decode: it is kept aside before the first write replaces it.
    bool keepUndecodableFile = false;
    // Set when the file at start could not be read at all: it is moved aside before the first write.
    bool moveUnreadableFile = false;
};

SettingsStore::SettingsStore(RunLoop& loop, std::filesystem::path url)
    : m_loop(loop), m_url(std::move(url)), m_state(std::make_shared<State>(loop, m_url)) {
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
    auto file = Files::read(m_url);
    if (file.status == Files::ReadStatus::error) {
        AppLogger::shared().warn("Settings read failed (" + file.reason + "); using defaults");
        std::lock_guard lock(m_state->mutex);
        m_state->moveUnreadableFile = true;
        return AppSettings::defaults();
    }
    if (!file.ok())
        return AppSettings::defaults();
    auto settings = AppSettings::decodeFile(file.data);
    if (!settings) {
        AppLogger::shared().warn("Settings decode failed; using defaults");
        std::lock_guard lock(m_state->mutex);
        m_state->keepUndecodableFile = true;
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
    scheduleWrite(m_state, Seconds(0.5), true);
}

bool SettingsStore::flushPending() {
    std::lock_guard lock(m_state->mutex);
    if (m_state->delayedWrite)
        m_loop.cancel(*m_state->delayedWrite);
    return writePending(*m_state);
}

// Called with the state's mutex held.
void SettingsStore::scheduleWrite(const std::shared_ptr<State>& state, Seconds delay, bool retryOnFailure) {
    std::weak_ptr<State> weak = state;
    state->delayedWrite = state->loop.schedule(delay, [weak, retryOnFailure] {
        auto strong = weak.lock();
        if (!strong)
            return;
        std::lock_guard lock(strong->mutex);
        if (!writePending(*strong) && retryOnFailure)
            scheduleWrite(strong, Seconds(2), false);
    });
}

// Called with the state's mutex held.
bool SettingsStore::writePending(State& state) {
    state.delayedWrite.reset();
    if (!state.pending)
        return true;
    auto text = state.pending->encodeFile();
    if (text && state.keepUndecodableFile) {
        // A file the reader could not make sense of may still hold the user's settings: keep it once
        // before it is replaced. An existing backup is never replaced.
        auto current = Files::read(state.url);
        if (current.ok() && !AppSettings::decodeFile(current.data)) {
            auto backup = state.url;
            backup += ".bak";
            if (Files::writeIfAbsent(backup, current.data, 0600))
                AppLogger::shared().info("Kept the undecodable settings file as settings.json.bak");
        }
        state.keepUndecodableFile = false;
    }
    if (text && state.moveUnreadableFile) {
        // Unreadable is not empty: the user's settings may be in there. Renaming needs no read access.
        // An existing backup is never replaced.
        auto backup = state.url;
        backup += ".bak";
        if (::renameat2(AT_FDCWD, state.url.c_str(), AT_FDCWD, backup.c_str(), RENAME_NOREPLACE) == 0)
            AppLogger::shared().info("Moved the unreadable settings file aside as settings.json.bak");
        state.moveUnreadableFile = false;
    }
    if (!text || !Files::writeAtomic(state.url, *text)) {
        AppLogger::shared().warn("Could not save Lumetra settings. Pending edits were retained.");
        return false;
    }
    state.pending.reset();
    return true;
}

} // namespace lumetra
