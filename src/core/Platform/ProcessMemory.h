#pragma once

namespace lumetra::ProcessMemory {

// For a long-running process: caps the allocator's per-thread arenas. Memory freed in one arena is not
// reused by threads of another, so the bursts of the history scan's workers and of the background
// queues would otherwise each keep their own high-water mark resident. Call before any thread starts.
void limitArenas();

// Hands the allocator's free pages back to the system, after a burst of work that freed much.
void releaseFree();

} // namespace lumetra::ProcessMemory
