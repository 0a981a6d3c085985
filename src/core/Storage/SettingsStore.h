#pragma once

#include "core/Models/SettingsModels.h"
#include "core/Platform/RunLoop.h"
#include "core/Platform/TaskQueue.h"

#include <filesystem>
#include <functional>
#include <memory>

namespace lumetra {

// Writes "settings.json": bursts of changes become one atomic write half a second after the last one,
// a failed write is tried once more two seconds later, and quitting flushes what is still pending.
// Timers run on the given run loop; the file write (with its fsync) runs on the write queue when one is
// given, so that the loop's thread never waits for the disk except in flushPending. Every write's outcome is
// reported to WriteOutcomes.
class SettingsStore final {
public:
    // Makes sure the data folder exists; neither reads nor writes the file.
    // `writeQueue` runs the file writes; without one the loop's thread writes.
    explicit SettingsStore(RunLoop& loop, std::filesystem::path url = defaultURL(),
                           std::shared_ptr<TaskQueue> writeQueue = nullptr);
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    static std::filesystem::path defaultURL();
    const std::filesystem::path& url() const { return m_url; }

    // The settings at start: the defaults when the file is missing, the defaults with a warning when it
    // cannot be read or does not decode. Such a file is kept once as "settings.json.bak" before the first
    // save replaces it.
    AppSettings load();
    // The command line's say over the loaded settings: "--onboarding-preview" starts from the defaults
    // in demo mode; "--demo" turns on demo mode and skips the first-run screen.
    static AppSettings adjustedForLaunch(AppSettings settings, bool onboardingPreview, bool demo);

    // Takes the newest value and (re)starts the 0.5 s delay. Returns at once.
    void scheduleSave(const AppSettings& settings);
    // Writes what is pending now and waits for it, without a retry. True when nothing was pending or the
    // write worked.
    bool flushPending();
    // Writes the pending value again if the last write failed and none is on its way; nothing otherwise.
    // Each write's outcome goes to the data folder's write outcomes, so a failure standing goes once
    // the file can be written again. Returns at once.
    void retryFailedSave();

private:
    struct State;
    static void scheduleWrite(const std::shared_ptr<State>& state, Seconds delay, bool retryOnFailure);
    static bool writePending(State& state);

    RunLoop& m_loop;
    std::filesystem::path m_url;
    std::shared_ptr<State> m_state;
    // Last, so that writes already queued finish before the state goes.
    std::shared_ptr<TaskQueue> m_queue;
};

} // namespace lumetra
