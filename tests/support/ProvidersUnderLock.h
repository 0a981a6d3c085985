#pragma once

#include "support/MeasuredRunLoop.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>

namespace lumetra::testing {

// The providers and the settings store at work while another process may hold the journal's lock: the
// scenario of the main-loop test and of its benchmark.
namespace ProvidersUnderLock {

// One `codex app-server` rate-limits reply with a five-hour and a weekly window, for FakeCodex.
nlohmann::json codexScript();

// What one run saw on the loop's thread.
struct Result {
    bool finished = false;
    // Heartbeats of the loop while the lock was held elsewhere.
    int beatsWhileLocked = 0;
    // Readings that reached the loop while the lock was held elsewhere.
    int reportsWhileLocked = 0;
    // Calls of flock (any file's) made on the loop's thread, and on any thread.
    int lockCallsOnLoop = 0;
    int lockCalls = 0;
    // Times the loop's thread waited for a store's queue to run a task.
    int queueWaitsOnLoop = 0;
};

// Runs the four providers and the settings store over `folder` on `loop` until every provider reported a
// reading and twelve settings edits were handed over, 100 ms apart. `locked` says whether the lock is
// held elsewhere now. The stores are gone, their queues finished, when it returns.
Result run(MeasuredRunLoop& loop, const std::filesystem::path& folder, const std::function<bool()>& locked);

} // namespace ProvidersUnderLock

} // namespace lumetra::testing
