#pragma once

#include <thread>

namespace lumetra::testing {

// Every flock of an executable that links this passes through it and is counted, so that a test can say
// whether, and how often, a thread tried a file lock, rather than guess it from how long it took.
namespace FlockCalls {

// Calls so far on any thread.
int all();
// Calls so far on the calling thread.
int here();
// Calls so far on the watched thread (none watched: nothing counted).
int watched();
void watch(std::thread::id thread);

} // namespace FlockCalls

} // namespace lumetra::testing
