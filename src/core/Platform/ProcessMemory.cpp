#include "core/Platform/ProcessMemory.h"

#include <malloc.h>

namespace lumetra::ProcessMemory {

namespace {
// Two arenas keep the main thread and the background work apart without one arena per worker.
constexpr int kArenas = 2;
} // namespace

void limitArenas() {
    ::mallopt(M_ARENA_MAX, kArenas);
}

void releaseFree() {
    ::malloc_trim(0);
}

} // namespace lumetra::ProcessMemory
