// The main loop while another process holds the journal's lock for 2 s (as the Claude bridge may): the
// four providers and the settings store at work, every task on the loop's thread timed less the time
// the machine kept it from a processor.
//   BM_LoopUnderJournalLock  longest_task_ms: the longest task on the loop's thread (goal: at most 5 ms);
//                            waiting_tasks: tasks that waited for a lock, a thread or the disk (goal: 0)
// MainLoopUnderJournalLockTest checks what does not depend on the machine's speed.

#include "support/FakeCodex.h"
#include "support/JournalLockHolder.h"
#include "support/ProvidersUnderLock.h"

#include <benchmark/benchmark.h>

#include <chrono>

using namespace lumetra;
using namespace lumetra::testing;

namespace {

void BM_LoopUnderJournalLock(benchmark::State& state) {
    FakeCodex codex(ProvidersUnderLock::codexScript());
    TempHome& home = codex.home();
    // Pages the code in first: loading it is no wait of the design's.
    MeasuredRunLoop warmUp;
    ProvidersUnderLock::run(warmUp, home.path() / "warm-up", [] { return false; });
    int round = 0;
    double longest = 0;
    int waiting = 0;
    for (auto _ : state) {
        const auto folder = home.path() / ("round-" + std::to_string(++round));
        std::filesystem::create_directories(folder);
        JournalLockHolder holder(folder / "snapshots.ndjson", 2.0);
        if (!holder.held()) {
            state.SkipWithError("flock (util-linux) is not installed");
            return;
        }
        MeasuredRunLoop loop;
        if (!ProvidersUnderLock::run(loop, folder, [&holder] { return holder.holding(); }).finished) {
            state.SkipWithError("the providers did not all report");
            return;
        }
        holder.waitForRelease();
        longest = std::max(longest, std::chrono::duration<double, std::milli>(loop.longest()).count());
        waiting += loop.waitingTasks();
    }
    state.counters["longest_task_ms"] = longest;
    state.counters["waiting_tasks"] = waiting;
}
BENCHMARK(BM_LoopUnderJournalLock)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
